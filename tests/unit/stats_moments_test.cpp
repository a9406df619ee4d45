// Moments about the mean and about zero, and skewness.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stats/mean.h"
#include "stats/moments.h"
#include "stats/variance.h"
#include "stats_support.h"

namespace {

using qal::test::Bits;
using qal::test::Returned;
using qal::test::TestSeries;

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Moments, OrderZeroIsOneForAnyHandle) {
  TestSeries empty;
  TestSeries values{1, 2, 3, 10};
  for (qal::StatSeries* series :
       {static_cast<qal::StatSeries*>(nullptr), empty.get(), values.get()}) {
    EXPECT_SAME_DOUBLE(Returned(qal::CentralMoment(series, 0)), 1.0);
    EXPECT_SAME_DOUBLE(Returned(qal::CommonMoment(series, 0)), 1.0);
  }
}

TEST(Moments, OrderOne) {
  TestSeries empty;
  TestSeries values{1, 2, 3, 10};
  for (qal::StatSeries* series :
       {static_cast<qal::StatSeries*>(nullptr), empty.get(), values.get()}) {
    EXPECT_SAME_DOUBLE(Returned(qal::CentralMoment(series, 1)), 0.0);
  }
  EXPECT_SAME_DOUBLE(Returned(qal::CommonMoment(nullptr, 1)), 0.0);
  EXPECT_SAME_DOUBLE(Returned(qal::CommonMoment(empty.get(), 1)), 0.0);
  EXPECT_SAME_DOUBLE(Returned(qal::CommonMoment(values.get(), 1)), 4.0);
}

TEST(Moments, NoSeriesAnswersZero) {
  for (int order : {2, 3, 4, -1, -2, 1000, std::numeric_limits<int32_t>::min()}) {
    SCOPED_TRACE(order);
    EXPECT_SAME_DOUBLE(Returned(qal::CentralMoment(nullptr, order)), 0.0);
    EXPECT_SAME_DOUBLE(Returned(qal::CommonMoment(nullptr, order)), 0.0);
  }
}

struct MomentCase {
  const char* name;
  std::vector<double> values;
  int order;
  double central, common;
};

// Exact values, where the integer powers of small integers are exact.
const MomentCase kExactMoments[] = {
    {"1, 2, 3, 10", {1, 2, 3, 10}, 2, 12.5, 28.5},
    {"1, 2, 3, 10", {1, 2, 3, 10}, 3, 45.0, 259.0},
    {"1, 2, 3, 10", {1, 2, 3, 10}, 4, 1394.0 / 4, 10098.0 / 4},
    {"1, 2, 3, 4", {1, 2, 3, 4}, 3, 0.0, 25.0},
    {"1, 2, 3, 4", {1, 2, 3, 4}, 4, 41.0 / 16, 354.0 / 4},
    // Deviations -1 and 1 to the power -1 cancel exactly.
    {"0, 2", {0, 2}, -1, 0.0, kInf},
};

TEST(Moments, ExactCases) {
  for (const MomentCase& c : kExactMoments) {
    SCOPED_TRACE(testing::Message() << c.name << ", order " << c.order);
    TestSeries series(c.values);
    EXPECT_SAME_DOUBLE(Returned(qal::CentralMoment(series.get(), c.order)), c.central);
    EXPECT_SAME_DOUBLE(Returned(qal::CommonMoment(series.get(), c.order)), c.common);
  }
}

// A zero deviation, or a zero value, to a negative power is +inf, and so is the moment.
TEST(Moments, ZeroToANegativeOrderIsInfinity) {
  TestSeries meanTwo{1, 2, 3};
  EXPECT_SAME_DOUBLE(Returned(qal::CentralMoment(meanTwo.get(), -1)), kInf);
  EXPECT_SAME_DOUBLE(Returned(qal::CentralMoment(meanTwo.get(), -4)), kInf);
  TestSeries holdsZero{0, 2};
  EXPECT_SAME_DOUBLE(Returned(qal::CommonMoment(holdsZero.get(), -1)), kInf);
}

// Results that are exact only up to rounding (the powers of negative order).
TEST(Moments, NegativeOrdersUpToRounding) {
  TestSeries tenSeries{1, 2, 3, 10};
  EXPECT_NEAR(Returned(qal::CentralMoment(tenSeries.get(), -1)), -5.0 / 12, 1e-15);
  EXPECT_NEAR(Returned(qal::CentralMoment(tenSeries.get(), -2)), 25.0 / 72, 1e-15);
  TestSeries oneTwoFour{1, 2, 4};
  EXPECT_NEAR(Returned(qal::CommonMoment(oneTwoFour.get(), -1)), 7.0 / 12, 1e-15);
  TestSeries oneTwoThree{1, 2, 3};
  EXPECT_NEAR(Returned(qal::CommonMoment(oneTwoThree.get(), -1)), 11.0 / 18, 1e-15);
}

// The central moment of order 2 is the variance, unrounded; the raw one divides the cached
// sum of squares.
TEST(Moments, OrderTwoComesFromTheCaches) {
  TestSeries cancelled{10000000.2, 10000000.1, 10000000.3, 10000000.1, 10000000.3};
  EXPECT_EQ(Bits(qal::CentralMoment(cancelled.get(), 2)), Bits(qal::Variance(*cancelled)));
  TestSeries series{0.1, 0.2, 0.3};
  const qal::Extended raw = qal::CommonMoment(series.get(), 2);
  EXPECT_EQ(series->sumSqValid, 1);
  EXPECT_EQ(Bits(raw), Bits(qal::Extended(series->sumSq) / 3.0));
}

// Zero divisors answer 0.0: moments of a series with no values, also after StatClear where the
// record still holds the removed values' sum of squares.
TEST(Moments, ZeroDivisorsAnswerZero) {
  TestSeries empty;
  for (int order : {2, 3, 4, -1, -2}) {
    SCOPED_TRACE(order);
    EXPECT_SAME_DOUBLE(Returned(qal::CentralMoment(empty.get(), order)), 0.0);
    EXPECT_SAME_DOUBLE(Returned(qal::CommonMoment(empty.get(), order)), 0.0);
  }
  TestSeries cleared{1, 2, 3, 10};
  EXPECT_EQ(Returned(qal::CommonMoment(cleared.get(), 2)), 28.5);
  qal::ClearSeries(*cleared);
  EXPECT_EQ(cleared->sumSq, 114.0);
  for (int order : {2, 3, -1}) {
    SCOPED_TRACE(order);
    EXPECT_SAME_DOUBLE(Returned(qal::CentralMoment(cleared.get(), order)), 0.0);
    EXPECT_SAME_DOUBLE(Returned(qal::CommonMoment(cleared.get(), order)), 0.0);
  }
}

TEST(Skew, ExactZeroForSymmetricValues) {
  TestSeries series{1, 2, 3, 4};
  EXPECT_SAME_DOUBLE(Returned(qal::Skew(*series)), 0.0);
  EXPECT_SAME_DOUBLE(Returned(qal::SkewSel(*series)), 0.0);
}

TEST(Skew, UpToRounding) {
  TestSeries series{1, 2, 3, 10};
  const double skew = 45.0 / std::pow(12.5, 1.5);  // about 1.018
  EXPECT_NEAR(Returned(qal::Skew(*series)), skew, 1e-15);
  EXPECT_NEAR(Returned(qal::SkewSel(*series)), skew * std::sqrt(12.0) / 2.0, 2e-15);
}

// Where the variance, rounded to double, is 0.0 the skewness has no divisor and answers 0.0;
// 0.7 alone had a negative variance (and a NaN skewness) by the sum-of-squares formula.
TEST(Skew, ZeroVarianceAnswersZero) {
  const std::vector<double> cases[] = {{5, 5, 5}, {}, {0.7}, {2.5}, {-1e300, -1e300, -1e300}};
  for (const auto& values : cases) {
    SCOPED_TRACE(values.size());
    TestSeries series(values);
    EXPECT_SAME_DOUBLE(Returned(qal::Skew(*series)), 0.0);
    EXPECT_SAME_DOUBLE(Returned(qal::SkewSel(*series)), 0.0);
  }
}

TEST(Skew, SampleFormNeedsThreeValues) {
  TestSeries two{1, 5};
  EXPECT_SAME_DOUBLE(Returned(qal::SkewSel(*two)), 0.0);
  EXPECT_EQ(two->meanValid, 0);
  two.Add(12);
  // 1, 5, 12: third central moment 30, sample variance 31, so 30 x 9 / 31^1.5 / 2 / 1.
  EXPECT_NEAR(Returned(qal::SkewSel(*two)), 30.0 * 9 / std::pow(31.0, 1.5) / 2, 1e-15);
}

}  // namespace
