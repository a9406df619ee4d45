// Polynomial evaluation: Horner's scheme rounded to double at each step, then truncation toward
// zero to 64 bits read as its low 32 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fit/poly.h"
#include "qal_stat.h"
#include "same_bits.h"
#include "test_series.h"

namespace qal::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Evaluation {
  const char* name;
  std::vector<double> coefficients;  // value i belongs to x^i
  std::vector<double> points;
  int32_t expected;  // at every point
};

const Evaluation kEvaluations[] = {
    {"1 + 2x at 3.7 is 8.4", {1, 2}, {3.7}, 8},
    {"parabola at 4", {2, -3, 1}, {4}, 6},
    {"parabola at 0.5 is 0.75", {2, -3, 1}, {0.5}, 0},
    {"parabola at -1.5 is 8.75", {2, -3, 1}, {-1.5}, 8},
    {"-7.9 truncates toward zero", {-7.9}, {0, -0.0, 1, -3, 1e308, -1e-310}, -7},
    {"3e9 keeps its low 32 bits",
     {3e9},
     {0, 2.5, -1e300},
     static_cast<int32_t>(3000000000LL - 4294967296LL)},
    {"2^32 + 5.7 truncates, then wraps", {4294967301.7}, {0, 1, -8}, 5},
    {"1e19 lies beyond 64 bits", {1e19}, {0, 1, -1}, 0},
    {"-1e19 lies beyond 64 bits", {-1e19}, {0, 1}, 0},
    {"2^63 itself gives 0", {0x1p63}, {1}, 0},
    {"-2^63 itself gives 0", {-0x1p63}, {1}, 0},
    // 2^63 - 1024 = 0x7FFFFFFFFFFFFC00: low 32 bits 0xFFFFFC00.
    {"largest double below 2^63", {0x1.fffffffffffffp62}, {1}, -1024},
    {"its negative", {-0x1.fffffffffffffp62}, {1}, 1024},
    {"2^31 wraps to the lowest int", {0x1p31}, {1}, INT32_MIN},
    {"-2^31 - 0.5 truncates to the lowest int", {-2147483648.5}, {1}, INT32_MIN},
    {"2^31 - 0.5 truncates to the highest int", {2147483647.5}, {1}, INT32_MAX},
    // The first step is 0.0 * x: NaN for an infinite or NaN x, whatever the coefficients.
    {"infinite or NaN x", {1, 2}, {kInf, -kInf, kNaN}, 0},
    {"infinite or NaN x, one coefficient", {5}, {kInf, -kInf, kNaN}, 0},
    {"NaN coefficient", {1, kNaN, 3}, {2}, 0},
    {"infinite value", {kInf}, {1}, 0},
    {"empty series", {}, {0, 3, kInf, kNaN}, 0},
    // Each step is rounded to double: 2^62 + 1 becomes 2^62 before -2^62 is added. Kept in
    // extended from step to step, the answer would be 1.
    {"each step rounded to double", {-0x1p62, 1, 0x1p62}, {1}, 0},
    // The product stays extended until the sum: (2^31 + 1)^2 = 2^62 + 2^32 + 1 needs 63 bits.
    // A product rounded to double would lose the 1.
    {"product kept in extended for the sum", {-(0x1p62 + 0x1p32), 2147483649.0}, {2147483649.0}, 1},
    // Horner from the top coefficient down: 1 + 2x + 3x^2 at 10 is 321; the reverse order
    // would give 123.
    {"value i belongs to x^i", {1, 2, 3}, {10}, 321},
};

TEST(Poly, Evaluations) {
  for (const Evaluation& c : kEvaluations) {
    SCOPED_TRACE(c.name);
    TestSeries series = MakeSeries(c.coefficients);
    Handle h(c.coefficients);
    for (double x : c.points) {
      EXPECT_EQ(EvaluatePolynomial(*series, x), c.expected) << "x = " << x;
      EXPECT_EQ(StatPoly(h.get(), &x), c.expected) << "x = " << x << " through StatPoly";
    }
  }
}

TEST(Poly, MissingSeriesOrPointGiveZero) {
  const StatHandle none = 0;
  const double x = 2.0;
  Handle h({1, 2});
  Handle dead({1, 2});
  const StatHandle deadHandle = dead.value();
  StatFree(dead.get());
  EXPECT_EQ(StatPoly(&none, &x), 0);
  EXPECT_EQ(StatPoly(&deadHandle, &x), 0);
  EXPECT_EQ(StatPoly(nullptr, &x), 0);
  EXPECT_EQ(StatPoly(h.get(), nullptr), 0);
  EXPECT_EQ(StatPoly(h.get(), &x), 5);
}

// The series is read only: values, order, count, capacity and caches stay.
TEST(Poly, SeriesStaysAsItWas) {
  TestSeries series = MakeSeries({3, -1, 2});
  series->meanValid = 1;
  series->mean = 99.0;
  series->sorted = 1;
  StatSeries before;
  std::memcpy(static_cast<void*>(&before), series.get(), sizeof before);
  EXPECT_EQ(EvaluatePolynomial(*series, 2.0), 9);
  EXPECT_EQ(std::memcmp(&before, series.get(), sizeof before), 0);
  EXPECT_EQ(Values(*series), (std::vector<double>{3, -1, 2}));

  Handle h({3, -1, 2});
  const double mean = StatMean(h.get());
  const double x = 2.0;
  EXPECT_EQ(StatPoly(h.get(), &x), 9);
  EXPECT_EQ(h.Items(), (std::vector<double>{3, -1, 2}));
  EXPECT_EQ(StatMean(h.get()), mean);
}

// A fitted line evaluated at a point, the way SQL uses the pair.
TEST(Poly, EvaluatesAFittedLine) {
  Handle x({1, 2, 3, 4}), y({3, 5, 7, 9});
  const int32_t one = 1;
  Handle fit(StatLS(x.get(), y.get(), &one));
  const struct {
    double x;
    int32_t value;
  } points[] = {{10, 21}, {-10, -19}, {0.49, 1}, {-0.51, 0}, {-0.99, -0}, {-1.01, -1}};
  for (const auto& p : points) EXPECT_EQ(StatPoly(fit.get(), &p.x), p.value) << p.x;
}

}  // namespace
}  // namespace qal::test
