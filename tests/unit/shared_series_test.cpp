// Several connections naming one series at the same moment (R8). Handles are small integers that
// any SQL user can guess, so a hostile session may free, clear or grow a series while its owner
// is inside a call on it. Whatever the timing, no call may reach a freed or reallocated array:
// each call either has the series to itself or answers the neutral result and changes nothing.
// Run under AddressSanitizer and ThreadSanitizer, an unguarded series shows up as a
// use-after-free or a data race here.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "qal_stat.h"

namespace {

// StatLS may name one series twice: that is still one use of it, not a clash with itself.
TEST(SharedSeries, FitOfASeriesAgainstItself) {
  const StatHandle h = StatInit();
  for (double v : {1.0, 2.0, 4.0}) StatAdd(&h, &v);
  ASSERT_EQ(StatCount(&h), 3);
  const int32_t degree = 1;
  const StatHandle fit = StatLS(&h, &h, &degree);
  ASSERT_NE(fit, 0);
  const int32_t zero = 0, one = 1;
  EXPECT_EQ(StatGetItem(&fit, &zero), 0.0);
  EXPECT_EQ(StatGetItem(&fit, &one), 1.0);
  StatFree(&fit);
  StatFree(&h);
}

// Threads that add to one series at once: every StatAdd that answers an index stored its value,
// those answering 0 stored nothing (index 0 is taken before they start), so the series ends with
// exactly the accepted values: thread t adds the value t + 1, and each value stands as many times
// as its thread's adds were accepted.
TEST(SharedSeries, ConcurrentAddsLoseNothingAndStoreNothingExtra) {
  const int32_t capacity = 1;
  const StatHandle h = StatInitEx(&capacity);
  ASSERT_NE(h, 0);
  const double first = 0.0;
  ASSERT_EQ(StatAdd(&h, &first), 0);
  constexpr int kThreads = 8;
  constexpr int kAdds = 20000;
  std::vector<int32_t> accepted(kThreads + 1, 0);
  accepted[0] = 1;
  std::vector<std::thread> threads;
  for (int t = 1; t <= kThreads; ++t) {
    threads.emplace_back([&, t] {
      const double v = t;
      for (int i = 0; i < kAdds; ++i) {
        if (StatAdd(&h, &v) != 0) ++accepted[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<int32_t> stored(kThreads + 1, 0);
  const int32_t count = StatCount(&h);
  for (int32_t i = 0; i < count; ++i) {
    const double v = StatGetItem(&h, &i);
    ASSERT_TRUE(v >= 0 && v <= kThreads && v == static_cast<int>(v)) << v;
    ++stored[static_cast<int>(v)];
  }
  EXPECT_EQ(stored, accepted);
  StatFree(&h);
}

// An owner works on its series while hostile threads free, clear, grow and duplicate it by
// handle. The owner may see its series vanish (that is what StatFree of a guessed handle does),
// but nothing may crash, and every duplicate a hostile thread obtained is a whole series.
TEST(SharedSeries, HostileCallsDuringTheOwnersCalls) {
  for (int round = 0; round < 50; ++round) {
    StatHandle h = StatInit();
    ASSERT_NE(h, 0);
    for (int i = 0; i < 2000; ++i) {
      const double v = i % 37;
      StatAdd(&h, &v);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> hostile;
    for (int t = 0; t < 3; ++t) {
      hostile.emplace_back([&, t] {
        const double junk = -1.0;
        int32_t degree = 2;
        while (!stop.load(std::memory_order_relaxed)) {
          switch (t) {
            case 0:
              StatAdd(&h, &junk);
              StatClear(&h);
              break;
            case 1: {
              const StatHandle copy = StatDuplicate(&h);
              const int32_t n = StatCount(&copy);
              for (int32_t i = 0; i < n; i += 97) (void)StatGetItem(&copy, &i);
              StatFree(&copy);
              const StatHandle fit = StatLS(&h, &h, &degree);
              StatFree(&fit);
              break;
            }
            default:
              (void)StatMedian(&h);
              break;
          }
        }
      });
    }
    for (int i = 0; i < 200; ++i) {
      const double v = i;
      StatAdd(&h, &v);
      (void)StatMean(&h);
      (void)StatStdDevSel(&h);
      StatSort(&h);
      (void)StatSkew(&h);
    }
    StatFree(&h);  // may refuse while a hostile call holds the series; then the next one frees
    stop.store(true);
    for (auto& thread : hostile) thread.join();
    StatFree(&h);
    EXPECT_EQ(StatCount(&h), 0);
  }
}

}  // namespace
