// The handle space from SQL's side: any 32-bit integer may arrive as a handle. Integers that name
// no live series, whether random, next to issued handles, of another generation of an issued
// handle's slot or already freed, get the neutral answer from every entry point that takes a
// handle, and change, allocate and free nothing (R4). Then the reuse distance (R5) and the
// table's room for a million live series.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "base/heap.h"
#include "boundary/handle_table.h"
#include "linked_api.h"
#include "neutral_sweep.h"
#include "qal_stat.h"
#include "series_snapshot.h"
#include "test_heap.h"

namespace {

using qal::test::Bits;
using qal::test::SeriesSnapshot;
using qal::test::TakeSnapshot;

constexpr uint32_t kSlotMask = qal::kSlotCount - 1;

// The host's allocator, loaded as a Firebird server has it loaded, when it is installed: time-stamp
// results then come from ib_util_malloc, as in the server. Without it, looking for it again costs
// a file system search per result, which would make the sweeps slow.
struct HostAllocator {
  HostAllocator() {
    void* module = dlopen("libib_util.so", RTLD_NOW | RTLD_GLOBAL);
    loaded = module != nullptr && dlsym(module, "ib_util_malloc") != nullptr;
  }
  bool loaded = false;
};

const HostAllocator& Host() {
  static const HostAllocator host;
  return host;
}

// Releases a time-stamp result to the allocator it came from.
void ReleaseRecord(void* record) {
  if (Host().loaded) {
    std::free(record);  // ib_util_malloc takes its blocks from malloc
  } else {
    qal::Release(record);
  }
}

// Every entry point that takes a handle, called with `bad` in each handle position (the other
// one, for StatLS, a live series): true if each answered its neutral result.
bool NeutralEverywhere(StatHandle bad, StatHandle live) {
  static const QalApi kLinked = QalApiLinked();
  return QalNeutralAnswers(&kLinked, bad, live, ReleaseRecord, nullptr) == 0;
}

// Allocations from the library's heap that NeutralEverywhere makes: its three time-stamp
// records, unless they come from the host's allocator.
uint64_t RecordsPerProbe() {
  return Host().loaded ? 0 : 3;
}

// A few live series of different sizes and states whose every field must survive the sweeps.
class HandleSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    Host();
    for (int i = 0; i < 16; ++i) {
      const int32_t capacity = i % 4 == 0 ? 0 : i;
      const StatHandle h = StatInitEx(&capacity);
      ASSERT_NE(h, 0);
      for (int k = 0; k < 3 * i; ++k) {
        const double v = (k * 7919 % 23) - 11.5;
        StatAdd(&h, &v);
      }
      if (i % 3 == 0) StatMean(&h);  // some with a filled mean cache
      if (i % 5 == 0) StatSort(&h);  // and some sorted
      live_.push_back(h);
    }
    // Stale handles: series that were made and freed.
    for (int i = 0; i < 8; ++i) {
      const StatHandle h = StatInit();
      ASSERT_NE(h, 0);
      StatFree(&h);
      freed_.push_back(h);
    }
    for (StatHandle h : live_) before_.push_back(TakeSnapshot(h));
  }

  void TearDown() override {
    for (size_t i = 0; i < live_.size(); ++i) EXPECT_EQ(TakeSnapshot(live_[i]), before_[i]);
    for (StatHandle h : live_) StatFree(&h);
  }

  bool IsLive(StatHandle h) const {
    return std::find(live_.begin(), live_.end(), h) != live_.end();
  }

  size_t LiveAmong(const std::vector<uint32_t>& integers) const {
    return static_cast<size_t>(std::count_if(integers.begin(), integers.end(), [this](uint32_t v) {
      return IsLive(static_cast<StatHandle>(v));
    }));
  }

  // Sends each integer that names no live series through every entry point; counts them.
  template <typename Integers>
  uint64_t Sweep(const Integers& integers) {
    const int64_t blocks = qal::test::LiveBlocks();
    const uint64_t allocations = qal::test::Allocations();
    uint64_t probes = 0;
    int failures = 0;
    for (uint32_t value : integers) {
      const StatHandle bad = static_cast<StatHandle>(value);
      if (IsLive(bad)) continue;
      ++probes;
      if (!NeutralEverywhere(bad, live_[probes % live_.size()]) && ++failures <= 10) {
        ADD_FAILURE() << "handle " << bad << " (slot " << qal::SlotOfHandle(bad)
                      << ") was not neutral";
      }
    }
    EXPECT_EQ(qal::test::LiveBlocks(), blocks) << "blocks gained or lost";
    EXPECT_EQ(qal::test::Allocations() - allocations, probes * RecordsPerProbe())
        << "allocations beyond the time-stamp records";
    return probes;
  }

  std::vector<StatHandle> live_, freed_;
  std::vector<SeriesSnapshot> before_;
};

TEST_F(HandleSpace, MillionRandomIntegers) {
  std::mt19937 random(20261222);
  std::vector<uint32_t> integers(1000000);
  for (uint32_t& v : integers) v = static_cast<uint32_t>(random());
  EXPECT_EQ(Sweep(integers), integers.size() - LiveAmong(integers));
}

TEST_F(HandleSpace, IntegersNearIssuedHandles) {
  std::vector<uint32_t> integers;
  std::vector<StatHandle> issued = live_;
  issued.insert(issued.end(), freed_.begin(), freed_.end());
  for (StatHandle h : issued) {
    const uint32_t value = static_cast<uint32_t>(h);
    const uint32_t slot = qal::SlotOfHandle(h);
    integers.push_back(value + 1);
    integers.push_back(value - 1);
    // Every generation of the same slot and of the neighbouring slots; for a freed handle, its
    // own value too.
    for (uint32_t neighbour : {slot - 1, slot, slot + 1}) {
      for (uint32_t generation = 0; generation < qal::kGenerations; ++generation) {
        integers.push_back(
            static_cast<uint32_t>(qal::HandleOfSlot(neighbour & kSlotMask, generation)));
      }
    }
  }
  // Slot 0 is never issued, in any generation; the extremes of the integer range.
  for (uint32_t generation = 0; generation < qal::kGenerations; ++generation) {
    integers.push_back(static_cast<uint32_t>(qal::HandleOfSlot(0, generation)));
  }
  for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, kSlotMask, kSlotMask + 1}) {
    integers.push_back(v);
  }
  // The live handles themselves are skipped; every other integer here must be neutral.
  EXPECT_EQ(Sweep(integers), integers.size() - LiveAmong(integers));
}

// R5 through the entry points: a freed handle's slot is not reissued before 1,024 other series
// have been freed after it, and then comes back with another generation.
TEST(HandleReuse, FreedSlotWaitsBehindThousandTwentyFourFrees) {
  const StatHandle first = StatInit();
  ASSERT_NE(first, 0);
  StatFree(&first);
  const int32_t zero = 0;
  uint32_t frees = 0;
  for (;;) {
    const StatHandle h = StatInitEx(&zero);
    ASSERT_NE(h, 0);
    ASSERT_NE(h, first);
    if (qal::SlotOfHandle(h) == qal::SlotOfHandle(first)) {
      EXPECT_GE(frees, qal::kReuseReserve);
      EXPECT_EQ(StatCount(&first), 0);
      EXPECT_EQ(TakeSnapshot(first).live, false);
      StatFree(&h);
      break;
    }
    StatFree(&h);
    ASSERT_LT(++frees, 4u * qal::kSlotCount) << "the slot never came back";
  }
}

// A handle value comes back only after its slot has been reissued 4,096 times, so at the
// earliest after 4,096 x 1,025 = 4,198,400 frees.
TEST(HandleReuse, HandleValueReturnsOnlyAfterEveryGeneration) {
  const StatHandle first = StatInit();
  ASSERT_NE(first, 0);
  StatFree(&first);
  const int32_t zero = 0;
  constexpr uint64_t kEarliest = uint64_t{qal::kGenerations} * (qal::kReuseReserve + 1);
  uint64_t frees = 1;
  for (; frees < kEarliest; ++frees) {
    const StatHandle h = StatInitEx(&zero);
    if (h == first || h == 0) {
      ADD_FAILURE() << "handle " << h << " after " << frees << " frees";
      break;
    }
    StatFree(&h);
  }
}

// The table holds 1,048,575 live series at once, each named by its own handle. A creation beyond
// that reclaims the series that has gone longest without a call naming it: its handle dies, its
// memory is freed, and the new series takes its slot. Prints how long the reclaims take (the
// first one scans the whole table).
TEST(HandleTableRoom, FullTableReclaimsTheLongestUnused) {
  const int32_t zero = 0;
  const double value = 2.5;
  std::vector<StatHandle> live;
  live.reserve(qal::kSlotCount);
  // Three series that no call names after their first value, at creations 8, 11 and 500,001.
  const std::vector<size_t> idle = {7, 10, 500000};
  for (uint32_t i = 0; i < qal::kSlotCount - 1; ++i) {
    live.push_back(StatInitEx(&zero));
    ASSERT_NE(live.back(), 0) << "series " << i;
    if (std::find(idle.begin(), idle.end(), i) != idle.end()) StatAdd(&live.back(), &value);
  }
  std::vector<StatHandle> sorted = live;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a handle twice";
  // Every other series is named by a call now.
  for (size_t i = 0; i < live.size(); ++i) {
    if (std::find(idle.begin(), idle.end(), i) == idle.end()) {
      ASSERT_EQ(StatCount(&live[i]), 0);
    }
  }

  std::vector<StatHandle> made;
  const auto start = std::chrono::steady_clock::now();
  for (size_t k = 0; k < idle.size(); ++k) {
    const int64_t blocks = qal::test::LiveBlocks();
    made.push_back(StatInitEx(&zero));
    ASSERT_NE(made.back(), 0);
    // The idle series go oldest first: their record and array are freed, one record is made.
    EXPECT_EQ(qal::test::LiveBlocks(), blocks - 1);
    for (size_t j = 0; j < idle.size(); ++j) {
      // Looked up without a hold, which would count as a use.
      EXPECT_EQ(qal::LookupSeries(live[idle[j]]) == nullptr, j <= k) << "after reclaim " << k;
    }
  }
  const auto reclaims = std::chrono::steady_clock::now() - start;

  // Twenty series freed while held wait for their holders; once those let go, a creation frees
  // sixteen of them besides its reclaim, and the next one the other four.
  std::vector<StatHandle> waiting(live.begin() + 100, live.begin() + 120);
  {
    std::vector<std::unique_ptr<qal::SeriesHold>> holds;
    for (StatHandle h : waiting) {
      holds.push_back(std::make_unique<qal::SeriesHold>(h));
      ASSERT_NE(holds.back()->series(), nullptr);
      EXPECT_EQ(StatFree(&h), 0);
    }
  }
  for (int64_t freed : {16, 4}) {
    const int64_t blocks = qal::test::LiveBlocks();
    made.push_back(StatInitEx(&zero));
    ASSERT_NE(made.back(), 0);
    EXPECT_EQ(qal::test::LiveBlocks(), blocks - freed);
  }

  const auto more = std::chrono::steady_clock::now();
  constexpr int kMore = 10000;
  for (int k = 0; k < kMore; ++k) {
    made.push_back(StatInitEx(&zero));
    ASSERT_NE(made.back(), 0);
  }
  const auto end = std::chrono::steady_clock::now();
  using Micro = std::chrono::duration<double, std::micro>;
  std::printf(
      "reclaim on a full table of %u series: first %zu creations %.0f us (one scan), "
      "next %d creations %.2f us each\n",
      qal::kSlotCount - 1, idle.size(), Micro(reclaims).count(), kMore,
      Micro(end - more).count() / kMore);
  EXPECT_EQ(qal::LiveSeriesCount(), qal::kSlotCount - 1 - waiting.size());

  // Each new series is live; as many of the old ones as were made after them are dead.
  for (StatHandle h : made) EXPECT_EQ(StatAdd(&h, &value), 0);
  size_t dead = 0;
  for (StatHandle h : live) dead += StatCount(&h) == 0 && TakeSnapshot(h).live == false;
  EXPECT_EQ(dead, made.size() + waiting.size());

  for (StatHandle h : live) EXPECT_EQ(StatFree(&h), 0);
  for (StatHandle h : made) EXPECT_EQ(StatFree(&h), 0);
  EXPECT_EQ(qal::LiveSeriesCount(), 0u);
  const StatHandle again = StatInitEx(&zero);
  EXPECT_NE(again, 0) << "creation after the frees";
  StatFree(&again);
}

}  // namespace
