// The handle table: only live series are named, and freed handles stay dead.
#include "boundary/handle_table.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "boundary/handle_codec.h"
#include "series/series.h"

namespace qal {
namespace {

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
  // The same slot in other generations.
  EXPECT_EQ(LookupSeries(HandleOfSlot(SlotOfHandle(ha), GenerationOfHandle(ha) + 1)), nullptr);
  EXPECT_EQ(LookupSeries(HandleOfSlot(SlotOfHandle(ha), 0)), nullptr);
  EXPECT_EQ(LookupSeries(HandleOfSlot(SlotOfHandle(ha), GenerationOfHandle(ha))), &a);

  EXPECT_EQ(UnregisterSeries(ha), &a);
  EXPECT_EQ(LookupSeries(ha), nullptr);
  EXPECT_EQ(UnregisterSeries(ha), nullptr);  // a second free frees nothing
  EXPECT_EQ(LookupSeries(hb), &b);           // and disturbs no other handle
  EXPECT_EQ(UnregisterSeries(hb), &b);
}

TEST(HandleTable, SlotZeroIsNeverIssued) {
  for (uint32_t generation = 0; generation < kGenerations; generation += 97) {
    const StatHandle h = HandleOfSlot(0, generation);
    EXPECT_EQ(LookupSeries(h), nullptr);
    EXPECT_EQ(UnregisterSeries(h), nullptr);
  }
}

// Handles are the packed slot and generation through a bijection: every pair has its own handle
// and is read back from it, and the pair that would encode to 0 is slot 0, never issued.
TEST(HandleTable, HandlesAreABijectionOfSlotAndGeneration) {
  EXPECT_EQ(HandleOfSlot(0, 0), 0);
  std::set<StatHandle> seen;
  for (uint32_t slot = 0; slot < kSlotCount; slot += 4093) {
    for (uint32_t generation = 0; generation < kGenerations; generation += 37) {
      const StatHandle h = HandleOfSlot(slot, generation);
      EXPECT_EQ(SlotOfHandle(h), slot);
      EXPECT_EQ(GenerationOfHandle(h), generation);
      EXPECT_TRUE(seen.insert(h).second) << "slot " << slot << " generation " << generation;
      if (slot != 0) {
        EXPECT_NE(h, 0);
      }
    }
  }
}

// Handles made one after the other do not follow a pattern: among 10,000 of them, two
// consecutive differences are equal about as often as for random integers (almost never).
TEST(HandleTable, ConsecutiveHandlesAreNotSequential) {
  StatSeries series{};
  std::vector<StatHandle> handles;
  for (int i = 0; i < 10000; ++i) handles.push_back(RegisterSeries(&series));
  int equalSteps = 0;
  for (size_t i = 2; i < handles.size(); ++i) {
    const uint32_t step = static_cast<uint32_t>(handles[i]) - static_cast<uint32_t>(handles[i - 1]);
    const uint32_t before =
        static_cast<uint32_t>(handles[i - 1]) - static_cast<uint32_t>(handles[i - 2]);
    if (step == before) ++equalSteps;
  }
  // For random handles the expected number is 10,000 / 2^32; 3 or more has odds below 10^-15.
  EXPECT_LE(equalSteps, 2);
  for (StatHandle h : handles) EXPECT_EQ(UnregisterSeries(h), &series);
}

// This thread's memo of its last decoded handle only points at a slot: pointing at the wrong one
// (as a memo left from before the key was redrawn would), it neither hides the series the value
// names nor makes it name the series it points at, and a dead value stays dead.
TEST(HandleTable, TheSlotNotTheMemoDecidesWhatAValueNames) {
  StatSeries a{}, b{};
  const StatHandle ha = RegisterSeries(&a);
  const StatHandle hb = RegisterSeries(&b);
  ASSERT_TRUE(ha != 0 && hb != 0);
  const auto packed = [](StatHandle h) {
    return (GenerationOfHandle(h) << kSlotBits) | SlotOfHandle(h);
  };
  const StatHandle deadA = HandleOfSlot(SlotOfHandle(ha), GenerationOfHandle(ha) + 1);
  struct Case {
    StatHandle value;
    uint32_t remembered;  // the packed value the memo gives for it
    StatSeries* named;
  };
  const Case cases[] = {
      {ha, packed(hb), &a},
      {hb, packed(ha), &b},
      {ha, 0, &a},
      {ha, (kSlotCount - 1) | (1u << kSlotBits), &a},
      {deadA, packed(ha), nullptr},
      {deadA, packed(hb), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " remembered " << c.remembered);
    lastDecoded = {static_cast<uint32_t>(c.value), c.remembered};
    EXPECT_EQ(LookupSeries(c.value), c.named);
    lastDecoded = {static_cast<uint32_t>(c.value), c.remembered};
    {
      const SeriesHold use(c.value);
      EXPECT_EQ(use.series(), c.named);
    }
    lastDecoded = {static_cast<uint32_t>(c.value), c.remembered};
    if (c.named == nullptr) {
      EXPECT_EQ(UnregisterSeries(c.value), nullptr);
    }
  }
  EXPECT_EQ(UnregisterSeries(ha), &a);
  EXPECT_EQ(UnregisterSeries(hb), &b);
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
  for (uint32_t frees = 1; frees <= kSlotCount && !reissued; ++frees) {
    const StatHandle h = RegisterSeries(&series);
    ASSERT_NE(h, 0);
    ASSERT_NE(h, first);
    if (SlotOfHandle(h) == SlotOfHandle(first)) {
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

// An owned series is found, held and freed only for its owner; every other caller (another
// owner, or none) sees a dead handle. A series without owner is found only without one.
TEST(HandleTableOwners, OnlyTheOwnerReachesItsSeries) {
  SeriesOwner a, b;
  StatSeries sa{}, sb{}, unowned{};
  const StatHandle ha = RegisterSeries(&sa, &a);
  const StatHandle hb = RegisterSeries(&sb, &b);
  const StatHandle hn = RegisterSeries(&unowned);
  ASSERT_TRUE(ha != 0 && hb != 0 && hn != 0);
  struct Case {
    StatHandle handle;
    const SeriesOwner* caller;
    StatSeries* found;
  };
  const Case cases[] = {
      {ha, &a, &sa},           {ha, &b, nullptr}, {ha, nullptr, nullptr},
      {hb, &b, &sb},           {hb, &a, nullptr}, {hb, nullptr, nullptr},
      {hn, nullptr, &unowned}, {hn, &a, nullptr}, {hn, &b, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "handle " << c.handle << " caller " << c.caller);
    EXPECT_EQ(LookupSeries(c.handle, c.caller), c.found);
    {
      const SeriesHold use(c.handle, c.caller);
      EXPECT_EQ(use.series(), c.found);
    }
    if (c.found == nullptr) {
      EXPECT_EQ(UnregisterSeries(c.handle, c.caller), nullptr);
    }
  }
  // A foreign caller never took the hold, so each owner still holds and frees its own.
  EXPECT_EQ(UnregisterSeries(ha, &a), &sa);
  EXPECT_EQ(UnregisterSeries(hb, &b), &sb);
  EXPECT_EQ(UnregisterSeries(hn), &unowned);
}

// DestroyOwnedBy frees exactly the owner's live series, however they were made and freed one by
// one in between, and leaves every other series alone.
TEST(HandleTableOwners, DestroyOwnedByFreesAllOfOneOwner) {
  SeriesOwner mine, theirs;
  std::vector<StatHandle> kept, freedOneByOne, others;
  for (int i = 0; i < 300; ++i) {  // more than one batch
    const StatHandle h = RegisterSeries(CreateSeries(4), &mine);
    const StatHandle o = RegisterSeries(CreateSeries(4), &theirs);
    ASSERT_TRUE(h != 0 && o != 0);
    (i % 3 == 0 ? freedOneByOne : kept).push_back(h);
    others.push_back(o);
  }
  const uint32_t live = LiveSeriesCount();
  for (StatHandle h : freedOneByOne) DestroySeries(UnregisterSeries(h, &mine));
  EXPECT_EQ(LiveSeriesCount(), live - freedOneByOne.size());

  EXPECT_EQ(DestroyOwnedBy(mine), kept.size());
  EXPECT_EQ(LiveSeriesCount(), live - freedOneByOne.size() - kept.size());
  EXPECT_EQ(mine.firstSlot, 0u);
  for (StatHandle h : kept) EXPECT_EQ(LookupSeries(h, &mine), nullptr);
  for (StatHandle o : others) EXPECT_NE(LookupSeries(o, &theirs), nullptr);
  EXPECT_EQ(DestroyOwnedBy(mine), 0u);

  EXPECT_EQ(DestroyOwnedBy(theirs), others.size());
  for (StatHandle o : others) EXPECT_EQ(LookupSeries(o, &theirs), nullptr);
}

// A series that a call still holds when its owner goes has its handle killed at once, and is
// freed after the call lets go, so that the owner's record can go meanwhile.
TEST(HandleTableOwners, HeldSeriesIsFreedAfterItsHolderLetsGo) {
  SeriesOwner owner;
  StatSeries* held = CreateSeries(4);
  const StatHandle h = RegisterSeries(held, &owner);
  const StatHandle other = RegisterSeries(CreateSeries(4), &owner);
  ASSERT_TRUE(h != 0 && other != 0);
  const uint32_t live = LiveSeriesCount();
  {
    const SeriesHold use(h, &owner);
    ASSERT_EQ(use.series(), held);
    EXPECT_EQ(DestroyOwnedBy(owner), 1u);
    EXPECT_EQ(owner.firstSlot, 0u);
    EXPECT_EQ(LookupSeries(h, &owner), nullptr);
    EXPECT_EQ(LookupSeries(h), nullptr);
    EXPECT_EQ(LiveSeriesCount(), live - 1);  // the held one is not freed under its call
  }
  EXPECT_EQ(SeriesHold(h, &owner).series(), nullptr);
  EXPECT_EQ(LookupSeries(other, &owner), nullptr);
  // The table frees it at its next creation or free.
  DestroySeries(UnregisterSeries(RegisterSeries(CreateSeries(4))));
  EXPECT_EQ(LiveSeriesCount(), live - 2);
}

}  // namespace
}  // namespace qal
