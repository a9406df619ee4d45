// The least-squares fit: coefficients known to the bit, the inputs that answer no series, the
// shape of the result series, and inputs that stay as they were.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fit/fit.h"
#include "qal_stat.h"
#include "same_bits.h"
#include "test_series.h"

namespace qal::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ExactFit {
  const char* name;
  std::vector<double> x;
  std::vector<double> y;
  int32_t degree;
  std::vector<double> coefficients;  // the bits every fit must give
};

const ExactFit kExactFits[] = {
    {"line through four points", {1, 2, 3, 4}, {3, 5, 7, 9}, 1, {1.0, 2.0}},
    // The pivot of column 0 is the negative sum -10 of the x values.
    {"line through negative x", {-1, -2, -3, -4}, {-1, -3, -5, -7}, 1, {1.0, 2.0}},
    // x = 0 adds 1 to S_0 and T_0 and nothing to the higher sums.
    {"parabola through x = 0", {0, 1, 2, 3, 4}, {2, 0, 0, 2, 6}, 2, {2.0, -3.0, 1.0}},
    {"scattered line", {1, 2, 3, 4, 5}, {1, 3, 2, 5, 4}, 1, {0.6, 0.8}},
    // Degree 0: T_0 / N, the x values counting only through their number.
    {"degree 0 is the mean of y", {5, 6, 7}, {1, 2, 4}, 0, {7.0 / 3.0}},
    // T_0 = 1e16 + 2 is exact in extended; a sum rounded to double at each step would lose both
    // ones and answer 3333333333333333.5.
    {"degree 0 sums y in extended", {1, 2, 3}, {1e16, 1, 1}, 0, {3333333333333334.0}},
    // x^0 is 1 also for NaN, and degree 0 tests no pivot.
    {"degree 0 with a NaN among x", {1, kNaN, 3}, {1, 2, 4}, 0, {7.0 / 3.0}},
    // S_1 is 4 + 2^-52 in extended and 4.0 as a double, as is S_0: the magnitudes tie and the
    // earlier row stays the pivot. Comparing in extended, or letting a tie move the pivot, would
    // give 0xbf999999999998e1 for the first coefficient.
    {"pivot tie on magnitudes rounded to double",
     {1.3, 0.7, 1.3, 0x1.6666666666668p-1},
     {2.9, 2.9, 2.9, 0.2},
     1,
     {FromBits(0xbf999999999998e0), FromBits(0x4001fffffffffffe)}},
    // Bits from an exact rational re-computation of every step, each rounded to extended.
    {"one series as x and y, degree 3",
     {0.5, 1.25, 2, 3.75, 5, 8.5},
     {0.5, 1.25, 2, 3.75, 5, 8.5},
     3,
     {FromBits(0x3c56fbfd5dcaf7eb), 1.0, FromBits(0x3c38ee421ce7439f),
      FromBits(0xbbfc0d89bfc16752)}},
    // x^2 of 2^27 + 1 and of 94906267 needs more than 53 bits: each power in the sums must stay
    // in extended (rounded to double, the first coefficient would end in ...c1be).
    {"powers beyond double precision",
     {134217729, 3, 0.5, 94906267},
     {1, -2, 3, 0.25},
     2,
     {FromBits(0x3fe000002f13c1bf), FromBits(0xbe53505008e5c914), FromBits(0x3ca7505008cd8c83)}},
    // A NaN in y leaves the matrix alone and spreads through every right-hand side.
    {"NaN among y, degree 1", {1, 2, 3, 4}, {3, kNaN, 7, 9}, 1, {kNaN, kNaN}},
    {"NaN among y, degree 2", {0, 1, 2, 3, 4}, {2, 0, 0, kNaN, 6}, 2, {kNaN, kNaN, kNaN}},
};

// NaN coefficients: any NaN will do, as the sign and payload of a propagated NaN are the
// hardware's.
testing::AssertionResult SameCoefficient(double actual, double expected) {
  if (std::isnan(expected) && std::isnan(actual)) return testing::AssertionSuccess();
  return SameBits(actual, expected);
}

TEST(Fit, ExactCoefficients) {
  for (const ExactFit& c : kExactFits) {
    SCOPED_TRACE(c.name);
    TestSeries x = MakeSeries(c.x), y = MakeSeries(c.y);
    TestSeries fit(FitPolynomial(*x, *y, c.degree));
    ASSERT_NE(fit, nullptr);
    ASSERT_EQ(fit->count, static_cast<int32_t>(c.coefficients.size()));
    for (std::size_t i = 0; i < c.coefficients.size(); ++i) {
      EXPECT_TRUE(SameCoefficient(fit->items[i], c.coefficients[i])) << "coefficient " << i;
    }
  }
}

TEST(Fit, ExactCoefficientsThroughTheExportedLayer) {
  for (const ExactFit& c : kExactFits) {
    SCOPED_TRACE(c.name);
    Handle x(c.x), y(c.y);
    Handle fit(StatLS(x.get(), y.get(), &c.degree));
    ASSERT_NE(fit.value(), 0);
    const std::vector<double> items = fit.Items();
    ASSERT_EQ(items.size(), c.coefficients.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_TRUE(SameCoefficient(items[i], c.coefficients[i])) << "coefficient " << i;
    }
  }
}

// The same normal equations, pivoting and elimination, carried in double: each power, sum,
// factor and update rounded to double.
std::vector<double> FitInDouble(const std::vector<double>& x, const std::vector<double>& y, int n) {
  std::vector<std::vector<double>> a(n + 1, std::vector<double>(n + 2));
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      double sum = 0.0;
      for (double v : x) sum += std::pow(v, static_cast<double>(i + j));
      a[i][j] = sum;
    }
    double sum = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) sum += std::pow(x[k], static_cast<double>(i)) * y[k];
    a[i][n + 1] = sum;
  }
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int i = c + 1; i <= n; ++i) {
      if (!(std::fabs(a[pivot][c]) >= std::fabs(a[i][c]))) pivot = i;
    }
    std::swap(a[pivot], a[c]);
    for (int i = c + 1; i <= n; ++i) {
      const double f = -a[i][c] / a[c][c];
      for (int j = c + 1; j <= n + 1; ++j) a[i][j] = a[i][j] + f * a[c][j];
    }
  }
  for (int c = n; c >= 1; --c) {
    for (int i = c - 1; i >= 0; --i) {
      const double f = -a[i][c] / a[c][c];
      a[i][n + 1] = a[i][n + 1] + f * a[c][n + 1];
    }
  }
  std::vector<double> coefficients(n + 1);
  for (int i = 0; i <= n; ++i) coefficients[i] = a[i][n + 1] / a[i][i];
  return coefficients;
}

// The parabola's exact 2, -3, 1 depend on the extended format: in double the elimination leaves
// rounding errors in the coefficients.
TEST(Fit, ParabolaIsExactOnlyInExtended) {
  const std::vector<double> x = {0, 1, 2, 3, 4}, y = {2, 0, 0, 2, 6};
  const std::vector<double> exact = {2.0, -3.0, 1.0};
  EXPECT_NE(FitInDouble(x, y, 2), exact);
  TestSeries xs = MakeSeries(x), ys = MakeSeries(y);
  TestSeries fit(FitPolynomial(*xs, *ys, 2));
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(Values(*fit), exact);
}

struct NoFit {
  const char* name;
  std::vector<double> x;
  std::vector<double> y;
  int32_t degree;
};

const NoFit kNoFits[] = {
    // Element (1, 1) cancels to exactly 0: only the upward pass sees it.
    {"x all equal", {2, 2, 2}, {1, 2, 3}, 1},
    {"x all zero", {0, 0, 0}, {1, 2, 3}, 1},
    {"x all zero, degree 2", {0, 0, 0}, {5, -1, 7}, 2},
    // A NaN pivot passes the forward test and fails the upward one.
    {"NaN among x", {1, kNaN, 3}, {1, 2, 4}, 1},
    {"lengths 3 and 4, degree 0", {1, 2, 3}, {1, 2, 3, 4}, 0},
    {"lengths 3 and 4, degree 1", {1, 2, 3}, {1, 2, 3, 4}, 1},
    {"lengths 4 and 3, degree 2", {1, 2, 3, 4}, {1, 2, 3}, 2},
    {"two empty series, degree 0", {}, {}, 0},
    {"two empty series, degree 1", {}, {}, 1},
    {"two empty series, degree 3", {}, {}, 3},
    {"degree -1", {1, 2, 3}, {1, 2, 3}, -1},
    {"lowest degree", {1, 2, 3}, {1, 2, 3}, INT32_MIN},
    {"degree one past the bound", {1, 2, 3}, {1, 2, 3}, kMaxFitDegree + 1},
    {"highest degree", {1, 2, 3}, {1, 2, 3}, INT32_MAX},
};

TEST(Fit, InputsThatGiveNoSeries) {
  for (const NoFit& c : kNoFits) {
    SCOPED_TRACE(c.name);
    TestSeries x = MakeSeries(c.x), y = MakeSeries(c.y);
    EXPECT_EQ(FitPolynomial(*x, *y, c.degree), nullptr);
    Handle xh(c.x), yh(c.y);
    EXPECT_EQ(StatLS(xh.get(), yh.get(), &c.degree), 0);
  }
}

// The bound itself is a degree like any other: three equal x values are too few for it.
TEST(Fit, DegreeAtTheBoundIsAccepted) {
  TestSeries x = MakeSeries({2, 2, 2}), y = MakeSeries({1, 2, 3});
  EXPECT_EQ(FitPolynomial(*x, *y, kMaxFitDegree), nullptr);
}

TEST(Fit, MissingSeriesOrDegreeGiveHandleZero) {
  Handle x({1, 2, 3, 4}), y({3, 5, 7, 9});
  const StatHandle none = 0;
  Handle dead({1, 2, 3, 4});
  const StatHandle deadHandle = dead.value();
  StatFree(dead.get());
  const int32_t one = 1;
  EXPECT_EQ(StatLS(&none, y.get(), &one), 0);
  EXPECT_EQ(StatLS(x.get(), &none, &one), 0);
  EXPECT_EQ(StatLS(&none, &none, &one), 0);
  EXPECT_EQ(StatLS(&deadHandle, y.get(), &one), 0);
  EXPECT_EQ(StatLS(x.get(), &deadHandle, &one), 0);
  EXPECT_EQ(StatLS(nullptr, y.get(), &one), 0);
  EXPECT_EQ(StatLS(x.get(), nullptr, &one), 0);
  EXPECT_EQ(StatLS(x.get(), y.get(), nullptr), 0);
  // The good call still works afterwards.
  Handle fit(StatLS(x.get(), y.get(), &one));
  EXPECT_EQ(fit.Items(), (std::vector<double>{1.0, 2.0}));
}

// A degree-n fit is a plain series of n + 1 values with capacity n + 1 and no flag set; the next
// value doubles its capacity.
TEST(Fit, ResultIsAFullSeriesWithNoCache) {
  for (int32_t degree : {0, 1, 2, 4}) {
    SCOPED_TRACE(degree);
    TestSeries x = MakeSeries({0, 1, 2, 3, 4, 5}), y = MakeSeries({1, -2, 0.5, 7, 3, 3});
    TestSeries fit(FitPolynomial(*x, *y, degree));
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->count, degree + 1);
    EXPECT_EQ(fit->capacity, degree + 1);
    EXPECT_EQ(fit->sorted, 0);
    EXPECT_EQ(fit->meanValid, 0);
    EXPECT_EQ(fit->sumSqValid, 0);
    EXPECT_EQ(AddValue(*fit, 1.5), degree + 1);
    EXPECT_EQ(fit->capacity, 2 * (degree + 1));
  }
}

TEST(Fit, ResultThroughTheExportedLayerTakesMoreValues) {
  Handle x({0, 1, 2, 3, 4}), y({2, 0, 0, 2, 6});
  const int32_t two = 2;
  Handle fit(StatLS(x.get(), y.get(), &two));
  ASSERT_EQ(StatCount(fit.get()), 3);
  const double more = 8.0;
  EXPECT_EQ(StatAdd(fit.get(), &more), 3);
  EXPECT_EQ(fit.Items(), (std::vector<double>{2.0, -3.0, 1.0, 8.0}));
  EXPECT_EQ(StatMean(fit.get()), 2.0);
}

// The fit reads count and items only: each record, padding included, and each array stays
// byte for byte, also with caches that disagree with the values.
TEST(Fit, InputsStayAsTheyWere) {
  TestSeries x = MakeSeries({3, 1, 2, 5}), y = MakeSeries({9, 1, 4, 25});
  x->sorted = 1;
  x->meanValid = 1;
  x->mean = 123.0;
  y->sumSqValid = 1;
  y->sumSq = -4.0;
  y->variance = 7.0;
  StatSeries xBefore, yBefore;
  std::memcpy(static_cast<void*>(&xBefore), x.get(), sizeof xBefore);
  std::memcpy(static_cast<void*>(&yBefore), y.get(), sizeof yBefore);
  const std::vector<double> xValues = Values(*x), yValues = Values(*y);
  for (int32_t degree : {0, 1, 2, 3, 7}) {
    TestSeries fit(FitPolynomial(*x, *y, degree));
    EXPECT_EQ(std::memcmp(&xBefore, x.get(), sizeof xBefore), 0) << degree;
    EXPECT_EQ(std::memcmp(&yBefore, y.get(), sizeof yBefore), 0) << degree;
    EXPECT_EQ(Values(*x), xValues);
    EXPECT_EQ(Values(*y), yValues);
  }
}

// The exported layer keeps the caches too: a sorted, averaged series stays sorted and averaged.
TEST(Fit, ExportedFitKeepsTheCachesOfItsInputs) {
  Handle x({4, 1, 3, 2}), y({16, 1, 9, 4});
  StatSort(x.get());
  const double xMean = StatMean(x.get());
  const double yVariance = StatVariance(y.get());
  const int32_t two = 2;
  Handle fit(StatLS(x.get(), y.get(), &two));
  ASSERT_NE(fit.value(), 0);
  EXPECT_EQ(x.Items(), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(y.Items(), (std::vector<double>{16, 1, 9, 4}));
  EXPECT_EQ(StatMean(x.get()), xMean);
  EXPECT_EQ(StatVariance(y.get()), yVariance);
}

// One series as both x and y answers what two equal series answer.
TEST(Fit, SameSeriesAsXAndY) {
  const std::vector<double> values = {0.5, 1.25, 2, 3.75, 5, 8.5};
  TestSeries both = MakeSeries(values), copy = MakeSeries(values);
  for (int32_t degree : {0, 1, 2, 3}) {
    SCOPED_TRACE(degree);
    TestSeries same(FitPolynomial(*both, *both, degree));
    TestSeries apart(FitPolynomial(*both, *copy, degree));
    ASSERT_NE(same, nullptr);
    ASSERT_NE(apart, nullptr);
    ASSERT_EQ(same->count, apart->count);
    for (int32_t i = 0; i < same->count; ++i)
      EXPECT_TRUE(SameBits(same->items[i], apart->items[i]));
    EXPECT_EQ(Values(*both), values);
  }
  Handle h({1, 2, 3, 4});
  const int32_t one = 1;
  Handle fit(StatLS(h.get(), h.get(), &one));
  const std::vector<double> line = fit.Items();
  ASSERT_EQ(line.size(), 2u);
  EXPECT_TRUE(SameBits(line[0], 0.0));
  EXPECT_TRUE(SameBits(line[1], 1.0));
}

}  // namespace
}  // namespace qal::test
