// The handle table: only live series are named, and freed handles stay dead.
#include "boundary/handle_table.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace qal {
namespace {

uint32_t SlotOf(StatHandle handle) {
  return static_cast<uint32_t>(handle) & (kSlotCount - 1);
}

TEST(HandleTable, NamesOnlyLiveSeries) {
  StatSeries a{}, b{};
  const StatHandle ha = RegisterSeries(&a);
  const StatHandle hb = RegisterSeries(&b);
  ASSERT_NE(ha, 0);
  ASSERT_NE(hb, 0);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(LookupSeries(ha), &a);
  EXPECT_EQ(LookupSeries(hb), &b);
  EXPECT_EQ(LookupSeries(0), nullptr);
  EXPECT_EQ(LookupSeries(ha ^ (1 << kSlotBits)), nullptr);  // same slot, other generation
  EXPECT_EQ(LookupSeries(static_cast<StatHandle>(SlotOf(ha))), nullptr);

  EXPECT_EQ(UnregisterSeries(ha), &a);
  EXPECT_EQ(LookupSeries(ha), nullptr);
  EXPECT_EQ(UnregisterSeries(ha), nullptr);  // a second free frees nothing
  EXPECT_EQ(LookupSeries(hb), &b);           // and disturbs no other handle
  EXPECT_EQ(UnregisterSeries(hb), &b);
}

TEST(HandleTable, SlotZeroIsNeverIssued) {
  for (uint32_t generation = 0; generation < kGenerations; generation += 97) {
    const StatHandle h = static_cast<StatHandle>(generation << kSlotBits);
    EXPECT_EQ(LookupSeries(h), nullptr);
    EXPECT_EQ(UnregisterSeries(h), nullptr);
  }
}

// R5: a freed slot waits behind at least kReuseReserve later frees, and comes back with a new
// generation, so the stale handle still names nothing.
TEST(HandleTable, FreedSlotsAreReusedOldestFirstAfterTheReserve) {
  static_assert(kGenerations >= 4096);
  StatSeries series{};
  const StatHandle first = RegisterSeries(&series);
  ASSERT_NE(first, 0);
  UnregisterSeries(first);

  std::vector<StatHandle> live;
  bool reissued = false;
  for (uint32_t frees = 1; frees <= 3 * kReuseReserve && !reissued; ++frees) {
    const StatHandle h = RegisterSeries(&series);
    ASSERT_NE(h, 0);
    ASSERT_NE(h, first);
    if (SlotOf(h) == SlotOf(first)) {
      EXPECT_GE(frees, kReuseReserve) << "slot reissued after only " << frees << " frees";
      EXPECT_EQ(LookupSeries(first), nullptr);
      EXPECT_EQ(LookupSeries(h), &series);
      reissued = true;
    }
    live.push_back(h);
    if (live.size() == 2) {  // keep two live, free the older: one free per creation
      UnregisterSeries(live.front());
      live.erase(live.begin());
    }
  }
  for (StatHandle h : live) UnregisterSeries(h);
  EXPECT_TRUE(reissued);
}

}  // namespace
}  // namespace qal
