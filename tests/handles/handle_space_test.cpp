// The handle space from SQL's side: any 32-bit integer may arrive as a handle. Integers that name
// no live series, whether random, next to issued handles, of another generation of an issued
// handle's slot or already freed, get the neutral answer from every entry point that takes a
// handle, and change, allocate and free nothing (R4). Then the reuse distance (R5) and the
// table's room for a million live series.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

uint32_t SlotOf(StatHandle h) {
  return static_cast<uint32_t>(h) & kSlotMask;
}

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
        ADD_FAILURE() << "handle " << bad << " (slot " << SlotOf(bad) << ") was not neutral";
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
    const uint32_t slot = value & kSlotMask;
    integers.push_back(value + 1);
    integers.push_back(value - 1);
    // Every generation of the same slot and of the neighbouring slots; for a freed handle, its
    // own value too.
    for (uint32_t neighbour : {slot - 1, slot, slot + 1}) {
      for (uint32_t generation = 0; generation < qal::kGenerations; ++generation) {
        integers.push_back((generation << qal::kSlotBits) | (neighbour & kSlotMask));
      }
    }
  }
  // Slot 0 is never issued, in any generation; the extremes of the integer range.
  for (uint32_t generation = 0; generation < qal::kGenerations; ++generation) {
    integers.push_back(generation << qal::kSlotBits);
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
    if (SlotOf(h) == SlotOf(first)) {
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

// The table holds a million live series at once, each named by its own handle, and at most
// 1,048,575: beyond that creation answers 0 and leaves nothing allocated.
TEST(HandleTableRoom, MillionLiveSeriesAndThenTheLimit) {
  const int32_t zero = 0;
  std::vector<StatHandle> live;
  live.reserve(qal::kSlotCount);
  for (int i = 0; i < 1000000; ++i) {
    live.push_back(StatInitEx(&zero));
    ASSERT_NE(live.back(), 0) << "series " << i;
  }
  std::vector<StatHandle> sorted = live;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a handle twice";
  for (size_t i = 0; i < live.size(); i += 9973) {
    const double v = static_cast<double>(i);
    EXPECT_EQ(StatAdd(&live[i], &v), 0);
    EXPECT_EQ(StatCount(&live[i]), 1);
    EXPECT_EQ(Bits(StatGetItem(&live[i], &zero)), Bits(v));
  }

  for (;;) {
    const int64_t blocks = qal::test::LiveBlocks();
    const StatHandle h = StatInitEx(&zero);
    if (h == 0) {
      EXPECT_EQ(qal::test::LiveBlocks(), blocks) << "a refused creation kept its record";
      break;
    }
    live.push_back(h);
    ASSERT_LT(live.size(), qal::kSlotCount);
  }
  // Slot 0 is never issued, and the table keeps some free slots back for the reuse distance.
  EXPECT_GE(live.size(), qal::kSlotCount - 1 - qal::kReuseReserve);
  EXPECT_LE(live.size(), qal::kSlotCount - 1);

  for (StatHandle h : live) EXPECT_EQ(StatFree(&h), 0);
  for (size_t i = 0; i < live.size(); i += 9973) EXPECT_EQ(StatCount(&live[i]), 0);
  const StatHandle again = StatInitEx(&zero);
  EXPECT_NE(again, 0) << "creation after the frees";
  StatFree(&again);
}

}  // namespace
