// Variance and standard deviation: the sum-of-squares formula, the corrected two-pass formula
// that replaces it where it has cancelled, and the cache beside the sum of squares.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stats/mean.h"
#include "stats/sort.h"
#include "stats/variance.h"
#include "stats_support.h"

namespace {

using qal::test::Returned;
using qal::test::TestSeries;

struct VarianceCase {
  const char* name;
  std::vector<double> values;
  double variance, stdDev, varianceSel, stdDevSel;
};

// Expected values are exact; those of the cancelled cases were worked out in exact rational
// arithmetic with each step rounded as the library rounds it.
const VarianceCase kVarianceCases[] = {
    {"1, 2, 3, 10", {1, 2, 3, 10}, 12.5, 3.5355339059327378, 50.0 / 3.0, 4.08248290463863},
    {"1, 2, 3, 4", {1, 2, 3, 4}, 1.25, 1.118033988749895, 5.0 / 3.0, 1.2909944487358056},
    {"5, 5, 5", {5, 5, 5}, 0.0, 0.0, 0.0, 0.0},
    // A single value: the formula leaves the square's rounding error (-2.2e-18 for 0.7, whose
    // square root is NaN; +8.3e-19 for 0.1), which the two-pass formula does not.
    {"2.5", {2.5}, 0.0, 0.0, 0.0, 0.0},
    {"0.7", {0.7}, 0.0, 0.0, 0.0, 0.0},
    {"0.1", {0.1}, 0.0, 0.0, 0.0, 0.0},
    {"-3.3", {-3.3}, 0.0, 0.0, 0.0, 0.0},
    {"single value whose square overflows", {1e200}, 0.0, 0.0, 0.0, 0.0},
    {"single value whose square underflows", {1e-200}, 0.0, 0.0, 0.0, 0.0},
    // Mean near 1e7 with a spread of 0.1: the formula keeps no correct digit (it gives 0.0249).
    {"values near 1e7",
     {10000000.2, 10000000.1, 10000000.3, 10000000.1, 10000000.3},
     0.008000000089406968,
     0.08944271959979173,
     0.01000000011175871,
     0.10000000055879354},
    // Time stamps as day numbers a minute apart: the formula gives 1.29e-06.
    {"day numbers a minute apart",
     {61000.0, 61000.0 + 1.0 / 1440, 61000.0 + 2.0 / 1440, 61000.0 + 3.0 / 1440,
      61000.0 + 4.0 / 1440},
     9.645061730640728e-07,
     0.0009820927517623134,
     1.2056327163300909e-06,
     0.0010980130765751795},
};

TEST(Variance, ExactCases) {
  for (const VarianceCase& c : kVarianceCases) {
    SCOPED_TRACE(c.name);
    TestSeries series(c.values);
    EXPECT_SAME_DOUBLE(Returned(qal::Variance(*series)), c.variance);
    EXPECT_SAME_DOUBLE(Returned(qal::StdDev(*series)), c.stdDev);
    EXPECT_SAME_DOUBLE(Returned(qal::VarianceSel(*series)), c.varianceSel);
    EXPECT_SAME_DOUBLE(Returned(qal::StdDevSel(*series)), c.stdDevSel);
  }
}

// The variance passes on in extended; these are its 64-bit significands.
TEST(Variance, CancelledCasesToTheLastExtendedBit) {
  TestSeries nearTenMillion{10000000.2, 10000000.1, 10000000.3, 10000000.1, 10000000.3};
  EXPECT_EQ(qal::test::Bits(qal::Variance(*nearTenMillion)),
            qal::test::Bits(qal::ExtendedConstant(0x83126eb020c49d71, -70)));
  TestSeries days{61000.0, 61000.0 + 1.0 / 1440, 61000.0 + 2.0 / 1440, 61000.0 + 3.0 / 1440,
                  61000.0 + 4.0 / 1440};
  EXPECT_EQ(qal::test::Bits(qal::Variance(*days)),
            qal::test::Bits(qal::ExtendedConstant(0x81742e04cdcfb548, -83)));
}

// Two series one unit in the last place apart in their first value, on either side of the rule
// "keep sumSq/n - m*m where it exceeds sumSq/n x 2^-16": 4e-12 below the bound the two-pass
// formula answers, 1.1e-11 above it the formula does. In both the two formulas differ.
TEST(Variance, CancellationBoundIsSumSqOverNTimesTwoToMinus16) {
  const double rest[] = {0x1.f39a33aff4c49p+9, 0x1.f53164f021b24p+9, 0x1.f62fe3b83dc6dp+9};
  struct {
    const char* name;
    double first;
    qal::Extended expected;  // the formula chosen
    qal::Extended other;     // the formula not chosen
  } const cases[] = {
      {"just below: two-pass", 0x1.f10483a7abc26p+9, qal::ExtendedConstant(0xf424f424f31f85f7, -60),
       qal::ExtendedConstant(0xf424f424f0000000, -60)},
      {"just above: sum of squares", 0x1.f10483a7abc25p+9,
       qal::ExtendedConstant(0xf424f424ffa00000, -60),
       qal::ExtendedConstant(0xf424f424f3257cf0, -60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestSeries series{c.first, rest[0], rest[1], rest[2]};
    const qal::Extended variance = qal::Variance(*series);
    EXPECT_EQ(qal::test::Bits(variance), qal::test::Bits(c.expected));
    EXPECT_NE(qal::test::Bits(variance), qal::test::Bits(c.other));
  }
}

// Only NaN data (or data whose sums overflow) makes the two-pass result NaN; it stays NaN.
TEST(Variance, NanDataGivesNan) {
  const std::vector<double> cases[] = {
      {1.0, std::numeric_limits<double>::quiet_NaN(), 3.0},
      {std::numeric_limits<double>::infinity(), 1.0},
  };
  for (const auto& values : cases) {
    TestSeries series(values);
    EXPECT_TRUE(qal::IsNan(qal::Variance(*series)));
    EXPECT_TRUE(qal::IsNan(qal::StdDev(*series)));
  }
}

TEST(Variance, TooFewValuesAnswerZeroAndCacheNothing) {
  TestSeries empty;
  EXPECT_SAME_DOUBLE(Returned(qal::Variance(*empty)), 0.0);
  EXPECT_SAME_DOUBLE(Returned(qal::StdDev(*empty)), 0.0);
  EXPECT_SAME_DOUBLE(Returned(qal::VarianceSel(*empty)), 0.0);
  EXPECT_SAME_DOUBLE(Returned(qal::StdDevSel(*empty)), 0.0);
  EXPECT_EQ(empty->sumSqValid, 0);
  EXPECT_EQ(empty->meanValid, 0);

  TestSeries single{42.0};
  EXPECT_SAME_DOUBLE(Returned(qal::VarianceSel(*single)), 0.0);
  EXPECT_SAME_DOUBLE(Returned(qal::StdDevSel(*single)), 0.0);
  EXPECT_EQ(single->sumSqValid, 0);
  EXPECT_EQ(single->meanValid, 0);
}

TEST(Variance, ClearedSeriesAnswersZero) {
  TestSeries series{1, 2, 3, 10};
  EXPECT_EQ(Returned(qal::Variance(*series)), 12.5);
  qal::ClearSeries(*series);
  EXPECT_SAME_DOUBLE(Returned(qal::Variance(*series)), 0.0);
  EXPECT_SAME_DOUBLE(Returned(qal::StdDev(*series)), 0.0);
  EXPECT_SAME_DOUBLE(Returned(qal::VarianceSel(*series)), 0.0);
  EXPECT_SAME_DOUBLE(Returned(qal::StdDevSel(*series)), 0.0);
}

TEST(Variance, FirstRequestFillsBothCaches) {
  TestSeries series{1, 2, 3, 10};
  qal::StdDevSel(*series);
  EXPECT_EQ(series->sumSqValid, 1);
  EXPECT_EQ(series->meanValid, 1);
  EXPECT_EQ(series->sumSq, 114.0);
  EXPECT_EQ(series->mean, 4.0);
}

// Later requests answer from the cache, the two-pass result included: values changed behind
// the cache's back are not seen.
TEST(Variance, CachedAnswerMakesNoPass) {
  TestSeries formula{1, 2, 3, 10};
  TestSeries twoPass{10000000.2, 10000000.1, 10000000.3, 10000000.1, 10000000.3};
  for (TestSeries* series : {&formula, &twoPass}) {
    const qal::Extended first = qal::Variance(**series);
    (*series)->items[0] = -5.0e9;
    EXPECT_EQ(qal::test::Bits(qal::Variance(**series)), qal::test::Bits(first));
    EXPECT_EQ(qal::test::Bits(qal::VarianceSel(**series)),
              qal::test::Bits(first * (*series)->count / ((*series)->count - 1.0)));
  }
}

TEST(Variance, ValueAddedAfterAStatisticIsReflected) {
  TestSeries series{1, 2, 3};
  qal::StdDev(*series);
  series.Add(10.0);
  EXPECT_EQ(series->sumSqValid, 0);
  EXPECT_EQ(series->meanValid, 0);
  EXPECT_SAME_DOUBLE(Returned(qal::Variance(*series)), 12.5);
  EXPECT_SAME_DOUBLE(qal::Mean(*series), 4.0);
}

// 0.1, 0.7, 1e8, 0.3, 0.9 has a different sum of squares in ascending order; the cache from
// before a sort stays in use.
TEST(Variance, CacheSurvivesASort) {
  const std::vector<double> values{0.1, 0.7, 1e8, 0.3, 0.9};
  TestSeries series(values);
  EXPECT_SAME_DOUBLE(Returned(qal::Variance(*series)), 1599999984000000.0);
  qal::SortSeries(*series);
  EXPECT_EQ(series->sumSqValid, 1);
  EXPECT_SAME_DOUBLE(Returned(qal::Variance(*series)), 1599999984000000.0);

  TestSeries sortedFirst(values);
  qal::SortSeries(*sortedFirst);
  EXPECT_SAME_DOUBLE(Returned(qal::Variance(*sortedFirst)), 1599999984000000.25);
}

}  // namespace
