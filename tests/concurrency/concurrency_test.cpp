// Calls on different series may run on different threads at once (R8). Sixteen threads each
// create, fill, query, copy, fit and free their own series many times over, while four more pass
// stale and never-issued handles to every entry point. Each worker's results must be bit for bit
// those of the same work done on one thread, and every hostile call must answer neutrally. Run
// under ThreadSanitizer by the sanitizer stage.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "bits.h"
#include "linked_api.h"
#include "neutral_sweep.h"
#include "qal_stat.h"

namespace {

constexpr int kWorkers = 16;
constexpr int kHostiles = 4;
constexpr int kIterations = 300;

using qal::test::Bits;

// Time-stamp results come from the host's ib_util_malloc when the process has it, as a Firebird
// server has; it is loaded here when installed. Either way the block comes from malloc.
void LoadHostAllocator() {
  dlopen("libib_util.so", RTLD_NOW | RTLD_GLOBAL);
}

void ReleaseRecord(void* record) {
  std::free(record);
}

uint64_t TakeRecord(StatTimeStamp* record) {
  if (record == nullptr) return ~uint64_t{0};
  const uint64_t packed =
      (static_cast<uint64_t>(static_cast<uint32_t>(record->date)) << 32) | record->time;
  std::free(record);
  return packed;
}

// Handles freed by the workers, for the hostile threads to pass back in. A handle value does not
// name a series again until its slot has been reissued 4,096 times, far more than this test frees.
class StaleHandles {
 public:
  void Add(StatHandle h) {
    const uint32_t at = next_.fetch_add(1, std::memory_order_relaxed);
    ring_[at % kSize].store(h, std::memory_order_relaxed);
  }
  StatHandle Pick(uint32_t random) const {
    return ring_[random % kSize].load(std::memory_order_relaxed);
  }

 private:
  static constexpr uint32_t kSize = 4096;
  std::atomic<StatHandle> ring_[kSize] = {};
  std::atomic<uint32_t> next_{0};
};

// One worker's work, recording every answer it gets. The same seed gives the same work.
std::vector<uint64_t> Work(uint32_t seed, StaleHandles* stale) {
  std::mt19937 random(seed);
  std::vector<uint64_t> out;
  auto real = [&](double v) { out.push_back(Bits(v)); };
  auto integer = [&](int64_t v) { out.push_back(static_cast<uint64_t>(v)); };
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    const int32_t capacity = static_cast<int32_t>(random() % 40) - 4;
    const StatHandle x = iteration % 3 == 0 ? StatInit() : StatInitEx(&capacity);
    const StatHandle y = StatInit();
    integer(x != 0);
    integer(y != 0);
    const int n = 1 + static_cast<int>(random() % 150);
    for (int k = 0; k < n; ++k) {
      const double v = static_cast<double>(static_cast<int32_t>(random() % 20001) - 10000) / 64.0;
      integer(StatAdd(&x, &v));
      const double w = 3.0 * v - 1.0 + static_cast<double>(random() % 7);
      integer(StatAdd(&y, &w));
    }
    const StatTimeStamp stamp{static_cast<int32_t>(random() % 100000),
                              static_cast<uint32_t>(random() % 864000000u)};
    integer(StatAddTimeStamp(&y, &stamp));
    const double last = static_cast<double>(random() % 1000);
    integer(StatAdd(&x, &last));

    for (auto statistic : {StatMean, StatSum, StatMin, StatMax, StatRange, StatVariance, StatStdDev,
                           StatVarianceSel, StatStdDevSel, StatSkew, StatSkewSel}) {
      real(statistic(&x));
      real(statistic(&y));
    }
    for (int32_t order : {0, 1, 2, 3, 4, -1}) {
      real(StatCentralMoment(&x, &order));
      real(StatCommonMoment(&x, &order));
    }
    integer(StatCount(&x));
    for (int32_t index : {0, 1, n / 2, n, -1}) {
      real(StatGetItem(&x, &index));
      out.push_back(TakeRecord(StatGetItemTimeStamp(&y, &index)));
    }
    out.push_back(TakeRecord(StatMeanTimeStamp(&y)));

    const StatHandle copy = StatDuplicate(&x);
    integer(copy != 0);
    real(StatMedian(&copy));
    integer(StatSort(&x));
    for (int32_t index = 0; index < n; index += 7) real(StatGetItem(&x, &index));

    const int32_t degree = static_cast<int32_t>(random() % 4);
    const StatHandle coefficients = StatLS(&x, &y, &degree);
    integer(coefficients != 0);
    integer(StatCount(&coefficients));
    for (int32_t i = 0; i <= degree; ++i) real(StatGetItem(&coefficients, &i));
    for (double at : {0.0, 1.5, -20.0, 1e6}) integer(StatPoly(&coefficients, &at));
    const StatHandle y2 = StatDuplicate(&y);
    const double extra = 2.0;
    StatAdd(&copy, &extra);
    integer(StatLS(&copy, &y2, &degree));  // lengths differ: no fit
    out.push_back(TakeRecord(StatMedianTimeStamp(&y)));
    integer(StatClear(&y) == y);
    real(StatMean(&y));
    integer(StatAdd(&y, &last));
    real(StatMean(&y));

    for (StatHandle h : {x, y, copy, y2, coefficients}) {
      integer(StatFree(&h));
      if (stale != nullptr) stale->Add(h);
    }
  }
  return out;
}

// Passes handles that name no live series to every entry point until told to stop; answers the
// number of calls that were not neutral.
int64_t Hostile(uint32_t seed, const StaleHandles& stale, const std::atomic<bool>& stop) {
  std::mt19937 random(seed);
  const StatHandle own = StatInit();
  const double one = 1.0;
  StatAdd(&own, &one);
  int64_t wrong = 0;
  static const QalApi kLinked = QalApiLinked();
  while (!stop.load(std::memory_order_relaxed)) {
    StatHandle bad = 0;
    const uint32_t r = static_cast<uint32_t>(random());
    switch (r % 3) {
      case 0:
        bad = stale.Pick(r >> 2);
        break;
      case 1:
        // A slot in the upper half of the table: never issued in this test, any generation.
        bad = static_cast<StatHandle>(r | (uint32_t{1} << 19));
        break;
      default:
        bad = 0;
        break;
    }
    wrong += QalNeutralAnswers(&kLinked, bad, own, ReleaseRecord, nullptr);
  }
  wrong += StatCount(&own) != 1;
  StatFree(&own);
  return wrong;
}

TEST(Concurrency, ThreadsOnTheirOwnSeriesGetTheSingleThreadAnswers) {
  LoadHostAllocator();
  std::vector<std::vector<uint64_t>> expected;
  for (int w = 0; w < kWorkers; ++w) expected.push_back(Work(1000 + w, nullptr));

  StaleHandles stale;
  std::atomic<bool> stop{false};
  std::vector<std::vector<uint64_t>> got(kWorkers);
  std::vector<int64_t> wrong(kHostiles, 0);
  std::vector<std::thread> hostiles, workers;
  for (int t = 0; t < kHostiles; ++t) {
    hostiles.emplace_back([&, t] { wrong[t] = Hostile(77 + t, stale, stop); });
  }
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] { got[w] = Work(1000 + w, &stale); });
  }
  for (std::thread& t : workers) t.join();
  stop.store(true);
  for (std::thread& t : hostiles) t.join();

  for (int w = 0; w < kWorkers; ++w) {
    ASSERT_EQ(got[w].size(), expected[w].size()) << "worker " << w;
    for (size_t i = 0; i < got[w].size(); ++i) {
      ASSERT_EQ(got[w][i], expected[w][i]) << "worker " << w << ", answer " << i;
    }
  }
  for (int t = 0; t < kHostiles; ++t) EXPECT_EQ(wrong[t], 0) << "hostile thread " << t;
}

}  // namespace
