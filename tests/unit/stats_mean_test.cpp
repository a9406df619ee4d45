// The mean pass and what reads its cache: mean, sum, minimum, maximum, range.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "stats/mean.h"
#include "stats/sort.h"
#include "stats_support.h"

namespace {

using qal::test::kLargest;
using qal::test::Returned;
using qal::test::TestSeries;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct MeanCase {
  const char* name;
  std::vector<double> values;
  double mean, sum, minimum, maximum, range;
};

// Every expected value is exact: the results are specified to the bit.
const MeanCase kMeanCases[] = {
    {"small integers", {1, 2, 3, 10}, 4.0, 16.0, 1.0, 10.0, 9.0},
    // The sum is mean x count, not the running sum: 1.8 / 3 = 0.6, and 0.6 x 3 rounds below 1.8.
    {"sum from the rounded mean", {0.4, 1.2, 0.2}, 0.6, 1.7999999999999998, 0.2, 1.2, 1.0},
    {"single value", {7.25}, 7.25, 7.25, 7.25, 7.25, 0.0},
    // Strict tests keep the zero stored first.
    {"+0 then -0", {0.0, -0.0}, 0.0, 0.0, 0.0, 0.0, 0.0},
    {"-0 then +0", {-0.0, 0.0}, 0.0, 0.0, -0.0, -0.0, 0.0},
    // The running extremes start at the largest finite doubles, not at the infinities.
    {"only +inf", {kInf, kInf}, kInf, kInf, kLargest, kInf, kInf},
    {"only -inf", {-kInf}, -kInf, -kInf, -kInf, -kLargest, kInf},
    // 1 + (2^-53 + 2^-80) rounds to 1 + 2^-53 in extended, a tie that then rounds to 1.0 as a
    // double; added directly in double it would give 1 + 2^-52 and a mean of 0.5 + 2^-53.
    {"running sum through extended",
     {1.0, 0x1.0000002p-53},
     0.5,
     1.0,
     0x1.0000002p-53,
     1.0,
     0x1.fffffffffffffp-1},
};

TEST(MeanPass, ExactCases) {
  for (const MeanCase& c : kMeanCases) {
    SCOPED_TRACE(c.name);
    TestSeries series(c.values);
    EXPECT_SAME_DOUBLE(qal::Mean(*series), c.mean);
    EXPECT_SAME_DOUBLE(Returned(qal::Sum(*series)), c.sum);
    EXPECT_SAME_DOUBLE(qal::Minimum(*series), c.minimum);
    EXPECT_SAME_DOUBLE(qal::Maximum(*series), c.maximum);
    EXPECT_SAME_DOUBLE(Returned(qal::Range(*series)), c.range);
  }
}

// Each statistic of the pass, as the series' caller sees it.
const std::pair<const char*, std::function<double(qal::StatSeries&)>> kStatistics[] = {
    {"mean", [](qal::StatSeries& s) { return qal::Mean(s); }},
    {"sum", [](qal::StatSeries& s) { return Returned(qal::Sum(s)); }},
    {"minimum", [](qal::StatSeries& s) { return qal::Minimum(s); }},
    {"maximum", [](qal::StatSeries& s) { return qal::Maximum(s); }},
    {"range", [](qal::StatSeries& s) { return Returned(qal::Range(s)); }},
};

TEST(MeanPass, EmptySeriesAnswersZeroAndCachesNothing) {
  for (const auto& [name, statistic] : kStatistics) {
    SCOPED_TRACE(name);
    TestSeries series;
    EXPECT_SAME_DOUBLE(statistic(*series), 0.0);
    EXPECT_EQ(series->meanValid, 0);
  }
}

// After StatClear the record still holds the removed values' extremes; an empty series answers
// 0.0 all the same.
TEST(MeanPass, ClearedSeriesAnswersZeroNotTheRemovedExtremes) {
  for (const auto& [name, statistic] : kStatistics) {
    SCOPED_TRACE(name);
    TestSeries series{5.0, -3.0};
    EXPECT_NE(qal::test::Bits(statistic(*series)), qal::test::Bits(0.0));
    qal::ClearSeries(*series);
    EXPECT_SAME_DOUBLE(statistic(*series), 0.0);
    EXPECT_EQ(series->meanValid, 0);
    EXPECT_EQ(series->minimum, -3.0);  // left as it was
    EXPECT_EQ(series->maximum, 5.0);
  }
}

TEST(MeanPass, ValueAddedAfterAStatisticIsReflected) {
  // 1, 2, 3, 10 and then -20: mean -0.8, sum -4, minimum -20, maximum 10, range 30.
  const double after[] = {-0.8, -4.0, -20.0, 10.0, 30.0};
  int k = 0;
  for (const auto& [name, statistic] : kStatistics) {
    SCOPED_TRACE(name);
    TestSeries series{1, 2, 3, 10};
    statistic(*series);
    series.Add(-20.0);
    EXPECT_SAME_DOUBLE(statistic(*series), after[k++]);
  }
}

TEST(MeanPass, CachedAnswerMakesNoPass) {
  TestSeries series{1, 2, 3, 10};
  EXPECT_EQ(qal::Mean(*series), 4.0);
  // A value changed behind the cache's back is not seen: the answer comes from the cache.
  series->items[0] = 1001.0;
  EXPECT_EQ(qal::Mean(*series), 4.0);
  EXPECT_EQ(qal::Maximum(*series), 10.0);
  EXPECT_EQ(Returned(qal::Sum(*series)), 16.0);
}

// 3, 1e17, 5, 7 sums to 2.5e16 x 4 in this order and to a different double in ascending order.
TEST(MeanPass, MeanCachedBeforeASortIsKept) {
  const std::vector<double> values{3.0, 1e17, 5.0, 7.0};
  TestSeries series(values);
  EXPECT_SAME_DOUBLE(qal::Mean(*series), 2.5e16);
  qal::SortSeries(*series);
  EXPECT_EQ(series->meanValid, 1);
  EXPECT_SAME_DOUBLE(qal::Mean(*series), 2.5e16);
  EXPECT_SAME_DOUBLE(series->items[3], 1e17);

  // The same values sorted before their first pass are summed in ascending order.
  TestSeries sortedFirst(values);
  qal::SortSeries(*sortedFirst);
  EXPECT_SAME_DOUBLE(qal::Mean(*sortedFirst), 2.5000000000000004e16);
}

}  // namespace
