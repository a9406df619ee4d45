// The series record: growth by doubling, clearing, copying, and the sum of powers.
#include "series/series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "stats_support.h"
#include "test_series.h"

namespace qal {
namespace {

using qal::test::Bits;
using qal::test::TestSeries;

// Hands the new record straight to an owning TestSeries. The capacity goes through unchecked, so
// the cases with 0 and -5 reach CreateSeries as they are.
TestSeries Make(int32_t capacity) {
  return TestSeries(CreateSeries(capacity));
}

TEST(Series, NewSeriesIsEmptyWithEveryFieldZero) {
  TestSeries s = Make(kDefaultCapacity);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(s->capacity, 32);
  // The OR is 0 only when all three flags are 0, so one check covers them.
  EXPECT_EQ(s->sorted | s->meanValid | s->sumSqValid, 0);
  EXPECT_EQ(s->mean, 0.0);
  EXPECT_EQ(s->minimum, 0.0);
  EXPECT_EQ(s->maximum, 0.0);
  EXPECT_EQ(s->sumSq, 0.0);
}

TEST(Series, GrowsByDoublingOnlyWhenFull) {
  TestSeries s = Make(kDefaultCapacity);
  // The 0.25 keeps a stored value from equalling its index and is exact in binary, so the reads
  // below can compare with ==. AddValue answers the index it stored at.
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(AddValue(*s, i + 0.25), i);
  EXPECT_EQ(s->capacity, 32);
  // The 33rd value meets count 32 equal to capacity 32: the array doubles to 64 first, then the
  // value takes slot 32.
  EXPECT_EQ(AddValue(*s, 99.0), 32);
  EXPECT_EQ(s->capacity, 64);
  // The earlier values must survive the move to the larger array.
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(GetValue(*s, i), i + 0.25);
  EXPECT_EQ(GetValue(*s, 32), 99.0);
}

// C1: a capacity of 1 doubles to 2 and 4; one of 0 or less starts without an array and grows to 1.
TEST(Series, SmallAndNonPositiveCapacitiesGrow) {
  struct Case {
    int32_t initial;
    std::vector<int32_t> capacities;  // after each of the first three values
  };
  // The initial 3 is the case without growth: three values fill the array exactly, so its capacity
  // never changes.
  const Case cases[] = {{1, {1, 2, 4}}, {0, {1, 2, 4}}, {-5, {1, 2, 4}}, {3, {3, 3, 3}}};
  for (const Case& c : cases) {
    TestSeries s = Make(c.initial);
    ASSERT_NE(s, nullptr) << c.initial;
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(AddValue(*s, i), i);
      EXPECT_EQ(s->capacity, c.capacities[i]) << "initial " << c.initial << " value " << i;
    }
  }
}

// C3: when the capacity cannot double within 32 bits, nothing changes and the value is dropped.
TEST(Series, GrowthBeyondThirtyTwoBitsLeavesTheSeriesAsItWas) {
  // The record claims far more slots than these two, so AddValue must refuse before it touches the
  // array. These slots are also on the stack and could not be reallocated.
  double slots[2] = {1.0, 2.0};
  StatSeries s{};
  s.items = slots;
  // This is 1073741823 + 1 = 1073741824, the smallest capacity whose double, 2147483648, exceeds
  // the 32-bit maximum by one.
  s.capacity = std::numeric_limits<int32_t>::max() / 2 + 1;
  s.count = s.capacity;
  s.meanValid = 1;
  // A refused add answers 0, which is also the index of a first value, so only the unchanged
  // fields below prove the refusal.
  EXPECT_EQ(AddValue(s, 3.0), 0);
  EXPECT_EQ(s.items, slots);
  EXPECT_EQ(s.count, s.capacity);
  EXPECT_EQ(s.meanValid, 1);
}

TEST(Series, AddClearsEveryFlag) {
  TestSeries s = Make(4);
  s->sorted = s->meanValid = s->sumSqValid = 1;
  AddValue(*s, 1.0);
  EXPECT_EQ(s->sorted | s->meanValid | s->sumSqValid, 0);
}

// C4: outside 0 .. count - 1, including negative indices, the answer is 0.0.
TEST(Series, ReadsOutsideTheValuesGiveZero) {
  TestSeries s = Make(4);
  AddValue(*s, 5.0);
  AddValue(*s, 6.0);
  // Index 2 is the first past the count, 3 is inside the capacity of 4 but was never filled, and 4
  // is the first past the array. The limit is therefore the count, not the capacity.
  for (int32_t index :
       {-1, 2, 3, 4, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    EXPECT_EQ(GetValue(*s, index), 0.0) << index;
  }
  EXPECT_EQ(GetValue(*s, 1), 6.0);
}

TEST(Series, NanAndInfinitiesAreStoredAsTheyAre) {
  TestSeries s = Make(1);
  // Starting from capacity 1, five values force growth to 2, 4 and 8, so the special values are
  // also carried through reallocation.
  const double values[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), -0.0, 0x1p-1074};
  for (double v : values) AddValue(*s, v);
  ASSERT_EQ(s->count, 5);
  for (int32_t i = 0; i < 5; ++i) {
    // Bytes are compared because == would reject a NaN equal to itself and accept 0.0 for -0.0.
    EXPECT_EQ(std::memcmp(&s->items[i], &values[i], sizeof(double)), 0) << i;
  }
}

TEST(Series, ClearKeepsArrayCapacityAndCachedValues) {
  TestSeries s = Make(2);
  for (double v : {1.0, 2.0, 3.0}) AddValue(*s, v);
  // The caches are filled by hand with nonzero numbers (1 + 4 + 9 = 14 for the squares), so a
  // reset to zero would show.
  s->mean = 2.0;
  s->minimum = 1.0;
  s->maximum = 3.0;
  s->sumSq = 14.0;
  s->sorted = s->meanValid = s->sumSqValid = 1;
  const double* items = s->items;
  ClearSeries(*s);
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(s->capacity, 4);
  EXPECT_EQ(s->items, items);
  EXPECT_EQ(s->sorted | s->meanValid | s->sumSqValid, 0);
  EXPECT_EQ(s->mean, 2.0);
  EXPECT_EQ(s->minimum, 1.0);
  EXPECT_EQ(s->maximum, 3.0);
  EXPECT_EQ(s->sumSq, 14.0);
  EXPECT_EQ(GetValue(*s, 0), 0.0);
}

TEST(Series, DuplicateCopiesValuesIntoItsOwnArrayWithClearCaches) {
  TestSeries source = Make(8);
  for (double v : {3.0, 1.0, 2.0, 5.0, 4.0}) AddValue(*source, v);
  source->sorted = source->meanValid = source->sumSqValid = 1;
  source->mean = 3.0;
  TestSeries copy(DuplicateSeries(*source));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->count, 5);
  // The copy is sized to the source's count of 5, not to its capacity of 8.
  EXPECT_EQ(copy->capacity, 5);
  EXPECT_NE(copy->items, source->items);
  EXPECT_EQ(copy->sorted | copy->meanValid | copy->sumSqValid, 0);
  EXPECT_EQ(copy->mean, 0.0);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(copy->items[i], source->items[i]);
  // The copy is already full, so a sixth value doubles it from 5 to 10. The source must not
  // notice.
  EXPECT_EQ(AddValue(*copy, 6.0), 5);
  EXPECT_EQ(copy->capacity, 10);
  EXPECT_EQ(source->count, 5);
  EXPECT_EQ(source->sorted, 1);
}

TEST(Series, DuplicateOfAnEmptySeriesAcceptsValues) {
  TestSeries source = Make(4);
  TestSeries copy(DuplicateSeries(*source));
  ASSERT_NE(copy, nullptr);
  // A count of 0 gives capacity 0, so the first add has to grow from nothing.
  EXPECT_EQ(copy->capacity, 0);
  EXPECT_EQ(AddValue(*copy, 7.0), 0);
  EXPECT_EQ(GetValue(*copy, 0), 7.0);
}

// Each term powl(x, p) is added to an extended accumulator in index order, unrounded.
TEST(Series, PowerSumAccumulatesExtendedTermsInIndexOrder) {
  TestSeries s = Make(4);
  EXPECT_EQ(Bits(PowerSum(*s, 2.0)), Bits(qal::Extended(0.0)));
  for (double v : {0.1, 0.2, 0.0, -3.0}) AddValue(*s, v);
  const qal::Extended tenth = 0.1, fifth = 0.2;  // the doubles, widened
  // The parentheses fix the order of additions, since another grouping could round differently.
  // The squares of 0 and -3 are exact and stand as plain numbers.
  const qal::Extended squares = ((qal::Pow(tenth, 2.0) + qal::Pow(fifth, 2.0)) + 0.0) + 9.0;
  EXPECT_EQ(Bits(PowerSum(*s, 2.0)), Bits(squares));
  EXPECT_EQ(Bits(PowerSum(*s, 0.0)), Bits(qal::Extended(4.0)));  // 0^0 is 1
  EXPECT_EQ(Bits(PowerSum(*s, 3.0)),
            Bits(((qal::Pow(tenth, 3.0) + qal::Pow(fifth, 3.0)) + 0.0) - 27.0));
  // The stored 0.0 contributes the infinity; the other three terms are finite.
  EXPECT_TRUE(std::isinf(qal::RoundToDouble(PowerSum(*s, -1.0))));  // 1/0
}

}  // namespace
}  // namespace qal
