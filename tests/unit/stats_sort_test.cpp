// Sorting in place, NaN values included, and the median read from the sorted values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "stats/mean.h"
#include "stats/sort.h"
#include "stats/variance.h"
#include "stats_support.h"

namespace {

using qal::test::Bits;
using qal::test::FromBits;
using qal::test::kLargest;
using qal::test::kSmallestSubnormal;
using qal::test::Returned;
using qal::test::TestSeries;

// Exercises the in-place sort, the comparison rule beneath its ordering and the median that
// depends on it. The tests follow one piece of shared state, the series' sorted flag: SortSeries
// sets it, Median sorts and sets it when it has values, and Add, ClearSeries and DuplicateSeries
// leave it at 0. Values are compared by bit pattern where signed zeros or NaN payloads matter,
// since == cannot tell them apart. Larger runs draw seeded random values, so a failure repeats.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

// A NaN on either side answers -1, so swapping the arguments does not flip the sign: (NaN, 1) and
// (1, NaN) are both -1. The two zeros compare equal, and a subnormal still ranks above zero.
TEST(CompareItems, ExactComparisonWithNanBelowAndAbove) {
  struct {
    double a, b;
    int expected;
  } const cases[] = {
      {1.0, 2.0, -1},
      {2.0, 1.0, 1},
      {1.5, 1.5, 0},
      {0.0, -0.0, 0},
      {-0.0, 0.0, 0},
      {-kInf, kInf, -1},
      {kInf, kLargest, 1},
      {kNan, 1.0, -1},
      {1.0, kNan, -1},
      {kNan, kNan, -1},
      {kNan, kInf, -1},
      {-kInf, kNan, -1},
      {kSmallestSubnormal, 0.0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qal::CompareItems(c.a, c.b), c.expected) << c.a << " against " << c.b;
  }
}

TEST(SortSeries, SortsInPlaceAndAnswersTheCount) {
  TestSeries series{3, 1, 2};
  EXPECT_EQ(qal::SortSeries(*series), 3);
  EXPECT_EQ(series.Values(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(series->sorted, 1);
}

// An empty series counts as sorted, so the flag has to fall as soon as a value arrives; otherwise
// a later sort would be skipped. Clearing resets it too.
TEST(SortSeries, EmptySeriesGetsTheFlagAndAnAddClearsIt) {
  TestSeries series;
  EXPECT_EQ(qal::SortSeries(*series), 0);
  EXPECT_EQ(series->sorted, 1);
  series.Add(4.0);
  EXPECT_EQ(series->sorted, 0);
  EXPECT_EQ(qal::SortSeries(*series), 1);
  EXPECT_EQ(series->sorted, 1);
  qal::ClearSeries(*series);
  EXPECT_EQ(series->sorted, 0);
}

// While the flag stands, a sort leaves the values where they are: here +0.0 and -0.0, which
// compare equal, are swapped behind its back and stay swapped.
TEST(SortSeries, SortedSeriesIsNotReordered) {
  for (int count : {4, 1000}) {
    SCOPED_TRACE(count);
    std::vector<double> values(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) values[static_cast<size_t>(k)] = (k % 2 == 0) ? 0.0 : -0.0;
    // The one value below the zeros goes to slot 0, which leaves slots 1 and 2 both holding zeros
    // for the swap.
    values[0] = -1.0;
    TestSeries series(values);
    qal::SortSeries(*series);
    std::swap(series->items[1], series->items[2]);
    const std::vector<double> before = series.Values();
    EXPECT_EQ(qal::SortSeries(*series), count);
    const std::vector<double> after = series.Values();
    // Compared as bits because == treats +0.0 and -0.0 as equal and would miss a reordering.
    for (int k = 0; k < count; ++k) EXPECT_EQ(Bits(after[k]), Bits(before[k])) << k;
  }
}

TEST(SortSeries, KeepsTheCachesOfTheOtherStatistics) {
  TestSeries series{4, 1, 3, 2};
  // Both statistics must run before the sort, so that there are caches for it to keep. The values
  // give mean 2.5, minimum 1 and maximum 4.
  const double mean = qal::Mean(*series);
  const qal::Extended variance = qal::Variance(*series);
  qal::SortSeries(*series);
  EXPECT_EQ(series->meanValid, 1);
  EXPECT_EQ(series->sumSqValid, 1);
  EXPECT_EQ(series->mean, mean);
  EXPECT_EQ(Bits(series->variance), Bits(variance));
  EXPECT_EQ(series->minimum, 1.0);
  EXPECT_EQ(series->maximum, 4.0);
}

TEST(SortSeries, DuplicateOfASortedSeriesSortsAgain) {
  TestSeries series{3, 1, 2};
  qal::SortSeries(*series);
  qal::StatSeries* copy = qal::DuplicateSeries(*series);
  ASSERT_NE(copy, nullptr);
  // The copy takes over the order 1, 2, 3 but not the flag, so Median sorts it once more and sets
  // the flag. The test owns the copy and must release it with DestroySeries.
  EXPECT_EQ(copy->sorted, 0);
  EXPECT_EQ(std::vector<double>(copy->items, copy->items + copy->count),
            (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Returned(qal::Median(*copy)), 2.0);
  EXPECT_EQ(copy->sorted, 1);
  qal::DestroySeries(copy);
}

// The bit patterns of some values, sorted: two arrangements hold the same values exactly when
// these agree.
std::vector<uint64_t> SortedBits(const double* values, size_t count) {
  std::vector<uint64_t> bits(count);
  for (size_t k = 0; k < count; ++k) bits[k] = Bits(values[k]);
  // Ordering the patterns as integers is well defined even for NaN, where < on doubles is not.
  std::sort(bits.begin(), bits.end());
  return bits;
}

// Values of every kind: both zeros, infinities, subnormals, duplicates, and NaN values of
// either sign and several payloads, at a given share.
std::vector<double> MixedValues(size_t count, double nanShare, uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const double specials[] = {
      0.0,       -0.0, kInf, -kInf, kSmallestSubnormal, -kSmallestSubnormal, kLargest,
      -kLargest, 1.0,  1.0,  -2.5};
  const double nans[] = {kNan, -kNan, FromBits(0x7FF0000000000001),  // signalling payload
                         FromBits(0xFFF8DEADBEEF0000)};
  std::vector<double> values(count);
  for (double& x : values) {
    // One draw picks the kind. With a share of 0.5, draws below 0.5 give a NaN, those up to 0.7 a
    // special value, and the rest an ordinary number within 5e5 of zero. A share of 0 gives no
    // NaN.
    const double pick = uniform(engine);
    if (pick < nanShare) {
      x = nans[engine() % 4];
    } else if (pick < nanShare + 0.2) {
      // The divisor must match the length of the table, as the 4 above must match that of nans.
      x = specials[engine() % 11];
    } else {
      x = (uniform(engine) - 0.5) * 1e6;
    }
  }
  return values;
}

// Sizes on both sides of the switch to the vector sort; shares of NaN from none to all.
TEST(SortSeries, AnyValuesKeepEveryValueAndTouchNothingElse) {
  constexpr size_t kGuard = 16;
  constexpr uint64_t kGuardBits = 0x7FF4A5A5A5A5A5A5;  // a signalling NaN no sort would write
  const size_t threshold = static_cast<size_t>(qal::kVectorSortMinimum);
  for (size_t count : {size_t{2}, size_t{3}, size_t{17}, threshold - 1, threshold, threshold + 1,
                       size_t{1000}, size_t{100003}}) {
    for (double nanShare : {0.0, 0.01, 0.5, 1.0}) {
      SCOPED_TRACE(testing::Message() << count << " values, NaN share " << nanShare);
      const std::vector<double> values = MixedValues(count, nanShare, count * 31 + 7);
      // The series' array with guards before and after the count values.
      std::vector<double> buffer(count + 2 * kGuard, FromBits(kGuardBits));
      std::copy(values.begin(), values.end(), buffer.begin() + kGuard);
      // Built by hand so that items can point between the guards. Zero-initialising leaves sorted
      // at 0, without which the sort would be skipped. The buffer owns the memory, so this series
      // must not be destroyed as a library one.
      qal::StatSeries series{};
      series.items = buffer.data() + kGuard;
      series.count = static_cast<int32_t>(count);
      series.capacity = series.count;

      EXPECT_EQ(qal::SortSeries(series), static_cast<int32_t>(count));
      EXPECT_EQ(series.sorted, 1);
      for (size_t k = 0; k < kGuard; ++k) {
        // The guard is itself a NaN, which never equals itself, so only its bits can be compared.
        ASSERT_EQ(Bits(buffer[k]), kGuardBits) << "guard before, " << k;
        ASSERT_EQ(Bits(buffer[kGuard + count + k]), kGuardBits) << "guard after, " << k;
      }
      EXPECT_EQ(SortedBits(series.items, count), SortedBits(values.data(), count));
      // This sort's arrangement: the values that are not NaN ascending, then every NaN.
      const double* begin = series.items;
      const double* end = begin + count;
      // Without a NaN this is end, so the first check covers an empty range and the second the
      // whole array; with nothing but NaN it is begin and the roles swap.
      const double* firstNan = std::find_if(begin, end, [](double x) { return std::isnan(x); });
      EXPECT_TRUE(std::all_of(firstNan, end, [](double x) { return std::isnan(x); }));
      EXPECT_TRUE(std::is_sorted(begin, firstNan));
    }
  }
}

TEST(SortSeries, LargeSeriesMatchesStdSort) {
  for (size_t count : {size_t{256}, size_t{5000}, size_t{1} << 20}) {
    SCOPED_TRACE(count);
    // The share must be 0: std::sort requires a strict weak ordering, which NaN breaks, and the ==
    // below would fail on any NaN.
    std::vector<double> values = MixedValues(count, 0.0, count);
    TestSeries series(values);
    qal::SortSeries(*series);
    std::sort(values.begin(), values.end());
    // Equal as values (+0.0 and -0.0 may trade places).
    EXPECT_EQ(series.Values(), values);
  }
}

struct MedianCase {
  const char* name;
  std::vector<double> values;
  double median;
};

// Inputs are given unsorted where order matters: 4, 1, 3, 2 becomes 1, 2, 3, 4, whose middle pair
// gives (2 + 3) / 2 = 2.5.
const MedianCase kMedianCases[] = {
    {"odd count", {3, 1, 2}, 2.0},
    {"even count", {4, 1, 3, 2}, 2.5},
    {"single value", {5}, 5.0},
    {"all equal", {2, 2, 2, 2}, 2.0},
    {"largest doubles of both signs", {-kLargest, kLargest}, 0.0},
    // The sum is formed in extended, where it does not overflow.
    {"two largest doubles", {kLargest, kLargest}, kLargest},
    {"two most negative doubles", {-kLargest, -kLargest}, -kLargest},
    {"empty", {}, 0.0},
};

TEST(Median, ExactCases) {
  for (const MedianCase& c : kMedianCases) {
    SCOPED_TRACE(c.name);
    TestSeries series(c.values);
    EXPECT_SAME_DOUBLE(Returned(qal::Median(*series)), c.median);
  }
}

TEST(Median, SingleNanIsNan) {
  TestSeries series{kNan};
  EXPECT_TRUE(qal::IsNan(qal::Median(*series)));
  EXPECT_EQ(series->sorted, 1);
}

// Unlike SortSeries, which flags an empty series as sorted, Median answers 0.0 and leaves the flag
// alone.
TEST(Median, EmptySeriesLeavesTheFlag) {
  TestSeries series;
  EXPECT_SAME_DOUBLE(Returned(qal::Median(*series)), 0.0);
  EXPECT_EQ(series->sorted, 0);
}

TEST(Median, SortsOnceAndAgainAfterAnAdd) {
  TestSeries series{3, 1, 2};
  EXPECT_EQ(Returned(qal::Median(*series)), 2.0);
  EXPECT_EQ(series.Values(), (std::vector<double>{1, 2, 3}));
  // The new value lands at the end, giving 1, 2, 3, 0. A stale flag would make the median (2 + 3)
  // / 2 = 2.5; sorting again gives (1 + 2) / 2 = 1.5.
  series.Add(0.0);
  EXPECT_EQ(series->sorted, 0);
  EXPECT_EQ(series->items[3], 0.0);
  EXPECT_EQ(Returned(qal::Median(*series)), 1.5);
  EXPECT_EQ(series.Values(), (std::vector<double>{0, 1, 2, 3}));
}

}  // namespace
