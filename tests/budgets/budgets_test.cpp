// Byte budgets and per-user series caps, on the core linked directly: every byte a series holds
// is charged before it is allocated and given back when it goes; a call that its budget has no
// room for answers as a failed allocation does and changes nothing; a user at its cap, or in a
// full table, reclaims only its own series.
#include "boundary/budgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "base/byte_budget.h"
#include "bits.h"
#include "boundary/calls.h"
#include "boundary/handle_table.h"
#include "fit/fit_work.h"
#include "series/series.h"

namespace qal {
namespace {

using test::Bits;

TEST(ByteBudget, NestedChargesAreAllOrNothing) {
  ByteBudget outer(nullptr, 100);
  ByteBudget inner(&outer, 60);
  ByteBudget other(&outer, 1000);
  EXPECT_TRUE(inner.Charge(60));
  EXPECT_FALSE(inner.Charge(1));  // inner full
  EXPECT_EQ(outer.held(), 60u);
  EXPECT_FALSE(other.Charge(41));  // outer has 40 left: nothing counted anywhere
  EXPECT_EQ(other.held(), 0u);
  EXPECT_EQ(outer.held(), 60u);
  EXPECT_TRUE(other.Charge(40));
  EXPECT_FALSE(outer.Charge(1));
  inner.Refund(60);
  EXPECT_EQ(inner.held(), 0u);
  EXPECT_EQ(outer.held(), 40u);
  // Bytes the outer budget counted already, taken over by the inner one.
  EXPECT_TRUE(inner.ChargeHere(60));
  EXPECT_FALSE(inner.ChargeHere(1));
  EXPECT_EQ(outer.held(), 40u);
  EXPECT_FALSE(outer.Charge(UINT64_MAX));  // no wrap-around
  ByteBudget unlimited;
  EXPECT_TRUE(unlimited.Charge(UINT64_MAX));
  EXPECT_FALSE(unlimited.Charge(1));
}

// The budget follows what the series holds: its record and every slot, used or not.
TEST(SeriesCharges, FollowTheRecordAndTheArray) {
  CurrentBudgets();
  const uint64_t processBefore = ProcessBudget().held();
  ByteBudget budget(&ProcessBudget());
  StatSeries* s = CreateSeries(32, &budget);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(budget.held(), SeriesBytes(32));
  for (int i = 0; i < 33; ++i) AddValue(*s, i);
  EXPECT_EQ(budget.held(), SeriesBytes(64));
  ClearSeries(*s);  // the array stays, and so does its charge
  EXPECT_EQ(budget.held(), SeriesBytes(64));
  for (int i = 0; i < 5; ++i) AddValue(*s, i);
  StatSeries* copy = DuplicateSeries(*s, &budget);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(budget.held(), SeriesBytes(64) + SeriesBytes(5));
  EXPECT_EQ(ProcessBudget().held(), processBefore + budget.held());
  StatSeries* empty = CreateSeries(0, &budget);
  EXPECT_EQ(budget.held(), SeriesBytes(64) + SeriesBytes(5) + sizeof(StatSeries));
  DestroySeries(s);
  DestroySeries(copy);
  DestroySeries(empty);
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_EQ(ProcessBudget().held(), processBefore);
}

TEST(SeriesCharges, ARefusedGrowthOrCreationChangesNothing) {
  CurrentBudgets();
  ByteBudget budget(&ProcessBudget(), SeriesBytes(64) - 1);  // one byte short of a doubling
  StatSeries* s = CreateSeries(32, &budget);
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(AddValue(*s, i + 0.5), i);
  const double* items = s->items;
  EXPECT_EQ(AddValue(*s, 99.0), 0);
  EXPECT_EQ(s->count, 32);
  EXPECT_EQ(s->capacity, 32);
  EXPECT_EQ(s->items, items);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(Bits(GetValue(*s, i)), Bits(i + 0.5));
  EXPECT_EQ(budget.held(), SeriesBytes(32));
  EXPECT_EQ(DuplicateSeries(*s, &budget), nullptr);
  EXPECT_EQ(CreateSeries(32, &budget), nullptr);
  EXPECT_EQ(budget.held(), SeriesBytes(32));
  DestroySeries(s);
  EXPECT_EQ(budget.held(), 0u);
}

// The exported operations (no owner: the process's budget) under a process budget with little
// room: creation, duplicate and fit answer 0, StatAdd answers 0 and stores nothing; with room
// again they work as before.
TEST(ProcessBudget, RefusedCallsAnswerAsAFailedAllocation) {
  CurrentBudgets();
  const uint64_t limit = ProcessBudget().limit();
  const int32_t capacity = 65536, small = 4, degree = 1;
  StatHandle h = calls::StatInitEx(nullptr, &small);
  ASSERT_NE(h, 0);
  for (int i = 0; i < 4; ++i) {
    const double v = i * 3.0 + 1.0;
    calls::StatAdd(nullptr, &h, &v);
  }
  ProcessBudget().SetLimit(ProcessBudget().held() + SeriesBytes(4));
  EXPECT_EQ(calls::StatInitEx(nullptr, &capacity), 0);
  EXPECT_EQ(calls::StatLS(nullptr, &h, &h, &degree), 0);      // its work does not fit
  const StatHandle copy = calls::StatDuplicate(nullptr, &h);  // exactly fits
  EXPECT_NE(copy, 0);
  const double v = 7.0;
  EXPECT_EQ(calls::StatAdd(nullptr, &h, &v), 0);  // no room left to grow
  EXPECT_EQ(calls::StatCount(nullptr, &h), 4);
  EXPECT_EQ(calls::StatDuplicate(nullptr, &h), 0);
  EXPECT_EQ(calls::StatInit(nullptr), 0);
  ProcessBudget().SetLimit(limit);
  EXPECT_EQ(calls::StatAdd(nullptr, &h, &v), 4);
  const StatHandle fit = calls::StatLS(nullptr, &h, &h, &degree);
  EXPECT_NE(fit, 0);
  for (StatHandle f : {h, copy, fit}) calls::StatFree(nullptr, &f);
}

// A user's series and a fit's result and work memory count against the user's budget; a fit that
// its budget has no room for answers 0, and one that fits gives the same bits as without owner.
TEST(UserBudget, CoversSeriesAndFits) {
  CurrentBudgets();
  SeriesUser user(ByteBudget::kUnlimited, 100);
  SeriesOwner owner;
  owner.user = &user;
  const StatHandle x = calls::StatInit(&owner), y = calls::StatInit(&owner);
  const StatHandle ux = calls::StatInit(nullptr), uy = calls::StatInit(nullptr);
  for (int i = 0; i < 40; ++i) {
    const double vx = i * 0.25, vy = 3.0 - i * i * 0.125 + (i % 3) * 0.01;
    for (StatHandle h : {x, ux}) calls::StatAdd(h == x ? &owner : nullptr, &h, &vx);
    for (StatHandle h : {y, uy}) calls::StatAdd(h == y ? &owner : nullptr, &h, &vy);
  }
  const uint64_t held = user.bytes.held();
  EXPECT_EQ(held, 2 * SeriesBytes(64));
  const int32_t degree = 2;
  // A second user whose budget lacks one byte of the fit's work memory.
  SeriesUser tight(held + FitWorkBytes(degree) - 1, 100);
  SeriesOwner tightOwner;
  tightOwner.user = &tight;
  StatHandle moved[2];
  // Series move between owners only by their values: make the tight user's own copies.
  for (int k = 0; k < 2; ++k) {
    moved[k] = calls::StatInit(&tightOwner);
    const StatHandle source = k == 0 ? x : y;
    for (int32_t i = 0; i < 40; ++i) {
      const double value = calls::StatGetItem(&owner, &source, &i);
      calls::StatAdd(&tightOwner, &moved[k], &value);
    }
  }
  EXPECT_EQ(tight.bytes.held(), held);
  EXPECT_EQ(calls::StatLS(&tightOwner, &moved[0], &moved[1], &degree), 0);
  EXPECT_EQ(tight.bytes.held(), held);

  const StatHandle fit = calls::StatLS(&owner, &x, &y, &degree);
  const StatHandle reference = calls::StatLS(nullptr, &ux, &uy, &degree);
  ASSERT_NE(fit, 0);
  ASSERT_NE(reference, 0);
  EXPECT_EQ(user.bytes.held(), held + SeriesBytes(degree + 1));
  for (int32_t i = 0; i <= degree; ++i) {
    EXPECT_EQ(Bits(calls::StatGetItem(&owner, &fit, &i)),
              Bits(calls::StatGetItem(nullptr, &reference, &i)));
  }
  EXPECT_EQ(DestroyOwnedBy(owner), 3u);
  EXPECT_EQ(DestroyOwnedBy(tightOwner), 2u);
  EXPECT_EQ(user.bytes.held(), 0u);
  EXPECT_EQ(tight.bytes.held(), 0u);
  for (StatHandle h : {ux, uy, reference}) calls::StatFree(nullptr, &h);
}

// Makes a series of one value for `owner`; 0 if the table refuses it.
StatHandle Make(SeriesOwner& owner, double value) {
  StatSeries* series = CreateSeries(1, BudgetOf(&owner));
  if (series == nullptr) return 0;
  AddValue(*series, value);
  const StatHandle h = RegisterSeries(series, &owner);
  if (h == 0) DestroySeries(series);
  return h;
}

// At its cap a user's creation reclaims that user's longest-unused series, across all of its
// owners, and never another user's; with every own series held it answers 0.
TEST(UserSeriesCap, ReclaimsOnlyTheUsersOwnLongestUnused) {
  SeriesUser alice(ByteBudget::kUnlimited, 3), bob(ByteBudget::kUnlimited, 3);
  SeriesOwner aliceFirst, aliceSecond, bobs;
  aliceFirst.user = &alice;
  aliceSecond.user = &alice;
  bobs.user = &bob;
  const StatHandle b[3] = {Make(bobs, 10), Make(bobs, 11), Make(bobs, 12)};
  const StatHandle a0 = Make(aliceFirst, 0), a1 = Make(aliceSecond, 1), a2 = Make(aliceFirst, 2);
  ASSERT_TRUE(a0 != 0 && a1 != 0 && a2 != 0 && b[0] != 0 && b[1] != 0 && b[2] != 0);
  EXPECT_EQ(LiveSeriesOf(alice), 3u);
  { SeriesHold use(a0, &aliceFirst); }  // a0 used: a1 is now the longest unused

  const StatHandle a3 = Make(aliceFirst, 3);
  ASSERT_NE(a3, 0);
  EXPECT_EQ(LookupSeries(a1, &aliceSecond), nullptr);
  for (StatHandle h : {a0, a2}) EXPECT_NE(LookupSeries(h, &aliceFirst), nullptr);
  EXPECT_NE(LookupSeries(a3, &aliceFirst), nullptr);
  EXPECT_EQ(LiveSeriesOf(alice), 3u);
  EXPECT_EQ(LiveSeriesOf(bob), 3u);
  for (int k = 0; k < 3; ++k) {
    const StatSeries* series = LookupSeries(b[k], &bobs);
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(Bits(series->items[0]), Bits(10.0 + k));
  }
  {
    // Every series of alice's held by a call: nothing of hers can go, nor anyone else's.
    SeriesHold h0(a0, &aliceFirst), h2(a2, &aliceFirst), h3(a3, &aliceFirst);
    EXPECT_EQ(Make(aliceSecond, 4), 0);
    EXPECT_EQ(LiveSeriesOf(bob), 3u);
  }
  // A user whose cap is 0 never gets a series, and takes nobody's.
  SeriesUser nobody(ByteBudget::kUnlimited, 0);
  SeriesOwner nobodys;
  nobodys.user = &nobody;
  EXPECT_EQ(Make(nobodys, 5), 0);
  EXPECT_EQ(LiveSeriesOf(alice) + LiveSeriesOf(bob), 6u);

  EXPECT_EQ(DestroyOwnedBy(aliceFirst), 3u);
  EXPECT_EQ(DestroyOwnedBy(aliceSecond), 0u);
  EXPECT_EQ(DestroyOwnedBy(bobs), 3u);
  EXPECT_EQ(alice.bytes.held(), 0u);
  EXPECT_EQ(LiveSeriesOf(alice), 0u);
}

// In a full table a creation reclaims only within its own group: a user's own series, or for a
// caller without user (the legacy module's) a series without user.
TEST(UserSeriesCap, AFullTableReclaimsOnlyWithinTheCreatorsGroup) {
  SeriesUser filler(ByteBudget::kUnlimited, kSlotCount), alice(ByteBudget::kUnlimited, 10);
  SeriesOwner fillers, alices;
  fillers.user = &filler;
  alices.user = &alice;
  const StatHandle mine = Make(alices, 1.0);
  ASSERT_NE(mine, 0);
  // The filler's series share one record, which the table never frees here.
  StatSeries shared{};
  std::vector<StatHandle> filled;
  for (uint32_t left = UnusedSlots(); left > 0; --left) {
    filled.push_back(RegisterSeries(&shared, &fillers));
    ASSERT_NE(filled.back(), 0);
  }
  EXPECT_EQ(UnusedSlots(), 0u);
  const StatHandle next = Make(alices, 2.0);  // takes alice's own slot
  ASSERT_NE(next, 0);
  EXPECT_EQ(LookupSeries(mine, &alices), nullptr);
  EXPECT_EQ(Bits(LookupSeries(next, &alices)->items[0]), Bits(2.0));
  SeriesUser bob(ByteBudget::kUnlimited, 10);
  SeriesOwner bobs;
  bobs.user = &bob;
  EXPECT_EQ(Make(bobs, 3.0), 0);  // bob has nothing to give up
  StatSeries* unowned = CreateSeries(1);
  EXPECT_EQ(RegisterSeries(unowned), 0);  // nor has the group without user
  DestroySeries(unowned);
  size_t alive = 0;
  for (StatHandle h : filled) alive += LookupSeries(h, &fillers) == &shared;
  EXPECT_EQ(alive, filled.size());
  for (StatHandle h : filled) UnregisterSeries(h, &fillers);
  EXPECT_EQ(DestroyOwnedBy(alices), 1u);
  EXPECT_EQ(LiveSeriesOf(filler), 0u);
}

// The walk sees every live series once, with its user and its values.
TEST(VisitLiveSeries, CountsEachSeriesOfEachUser) {
  SeriesUser alice(ByteBudget::kUnlimited, 100);
  SeriesOwner alices;
  alices.user = &alice;
  std::vector<StatHandle> made;
  for (int i = 0; i < 5; ++i) made.push_back(Make(alices, i));
  const StatHandle unowned = calls::StatInit(nullptr);
  for (int i = 0; i < 7; ++i) {
    const double v = i;
    calls::StatAdd(&alices, &made[0], &v);
    calls::StatAdd(nullptr, &unowned, &v);
  }
  struct Tally {
    std::map<const SeriesUser*, std::pair<int, int64_t>> byUser;
  } tally;
  VisitLiveSeries(
      [](void* context, const SeriesUser* user, int32_t values) {
        auto& row = static_cast<Tally*>(context)->byUser[user];
        ++row.first;
        row.second += values;
      },
      &tally);
  EXPECT_EQ(tally.byUser[&alice], std::make_pair(5, int64_t{5 + 7}));
  EXPECT_GE(tally.byUser[nullptr].first, 1);
  EXPECT_EQ(DestroyOwnedBy(alices), 5u);
  calls::StatFree(nullptr, &unowned);
}

}  // namespace
}  // namespace qal
