// Which fits the data determine: fewer distinct x than coefficients answer no series, sound
// normal equations keep their bits, and where the elimination cancels or loses its digits on
// data that do determine the fit, the QR fallback answers it accurately.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "fit/fit.h"
#include "fit/normal_equations.h"
#include "qal_stat.h"
#include "same_bits.h"
#include "test_series.h"

namespace qal::test {
namespace {

// The reference fits are computed in binary128: __float128 on x86-64, long double on aarch64.
#if __LDBL_MANT_DIG__ == 113
using Quad = long double;
#else
using Quad = __float128;
#endif

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Correct significant digits of `value` against `exact`, 16 for the same double.
double Digits(double value, double exact) {
  if (value == exact) return 16.0;
  return -std::log10(std::fabs(value - exact) / std::fabs(exact));
}

struct Undetermined {
  const char* name;
  std::vector<double> x, y;
  int32_t degree;
  bool normalEquationsSolveIt;  // the elimination alone returns coefficients that mean nothing
};

const Undetermined kUndetermined[] = {
    {"x = 2, 2, 2 at degree 1", {2, 2, 2}, {1, 2, 3}, 1, false},
    {"x = 0.1 three times at degree 1", {0.1, 0.1, 0.1}, {1, 2, 3}, 1, true},
    {"two distinct x at degree 2", {1, 1, 2, 2}, {1, 2, 3, 4}, 2, true},
    {"two distinct x at degree 2, inexact", {0.3, 0.3, 0.7, 0.7}, {1, 2, 3, 5}, 2, true},
    {"degree 3 on three points", {1, 2, 3}, {1, 2, 3}, 3, true},
    {"degree 5 on three points", {1, 2, 3}, {4, 1, 3}, 5, true},
    // +0 and -0 are one value.
    {"x = 0, -0, 1 at degree 2", {0, -0.0, 1}, {1, 2, 3}, 2, false},
    {"x = -0, 0 at degree 1", {-0.0, 0}, {1, 2}, 1, false},
    // Each NaN counts as a value of its own, but a NaN among x leaves no fit to make.
    {"x = 1, NaN, 1, 1 at degree 2", {1, kNaN, 1, 1}, {1, 2, 3, 4}, 2, false},
    {"x all NaN at degree 1", {kNaN, kNaN, kNaN}, {1, 2, 3}, 1, false},
    {"x = 1, 2, NaN at degree 1", {1, 2, kNaN}, {1, 2, 3}, 1, false},
    {"x = inf, inf, 1 at degree 1", {kInf, kInf, 1}, {1, 2, 3}, 1, false},
};

TEST(FitSoundness, UndeterminedFitsGiveNoSeries) {
  for (const Undetermined& c : kUndetermined) {
    SCOPED_TRACE(c.name);
    TestSeries x = MakeSeries(c.x), y = MakeSeries(c.y);
    EXPECT_EQ(FitPolynomial(*x, *y, c.degree), nullptr);
    Handle xh(c.x), yh(c.y);
    EXPECT_EQ(StatLS(xh.get(), yh.get(), &c.degree), 0);
    TestSeries normal(FitByNormalEquations(*x, *y, c.degree));
    EXPECT_EQ(normal != nullptr, c.normalEquationsSolveIt);
  }
}

// Degree 0 is the mean of y whatever x holds: no distinct values are needed.
TEST(FitSoundness, DegreeZeroNeedsNoDistinctX) {
  TestSeries x = MakeSeries({2, 2, 2}), y = MakeSeries({1, 2, 4});
  TestSeries fit(FitPolynomial(*x, *y, 0));
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(Values(*fit), std::vector<double>{7.0 / 3.0});
}

// The second pivot of x = 0, 1e-160, 2e-160 is about 2e-320, below the smallest normal double,
// so the normal equations call the system singular; the points lie exactly on y = 1 + x / x_1.
TEST(FitSoundness, UnderflowingPivotGetsTheFit) {
  const double x1 = 1e-160;
  TestSeries x = MakeSeries({0, x1, 2 * x1}), y = MakeSeries({1, 2, 3});
  EXPECT_EQ(FitByNormalEquations(*x, *y, 1), nullptr);
  TestSeries fit(FitPolynomial(*x, *y, 1));
  ASSERT_NE(fit, nullptr);
  ASSERT_EQ(fit->count, 2);
  EXPECT_TRUE(SameBits(fit->items[0], 1.0));
  EXPECT_TRUE(SameBits(fit->items[1], 1.0 / x1));
}

// x clustered at 10^7 with a spread of a hundredth: x^2 .. x^4 agree in their leading 20 digits,
// and the normal equations cancel to nothing (no series, or no correct digit). The points lie
// exactly on the polynomial, every value below exact in double.
TEST(FitSoundness, ClusteredXIsFittedAccurately) {
  const double c = 1e7;
  const struct {
    const char* name;
    int32_t degree;
    double (*curve)(double t);  // y as a function of t = x - c
    std::vector<double> coefficients;
    double digits;  // measured: exact, and 14.85
  } cases[] = {
      {"line", 1, [](double t) { return 5 + 3 * t; }, {5 - 3 * c, 3}, 16.0},
      {"parabola",
       2,
       [](double t) { return 1 + t - 2 * t * t; },
       {1 - c - 2 * c * c, 1 + 4 * c, -2},
       14.8},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<double> xs, ys;
    for (int i = 0; i < 12; ++i) {
      const double t = i / 1024.0;
      xs.push_back(c + t);
      ys.push_back(k.curve(t));
    }
    TestSeries x = MakeSeries(xs), y = MakeSeries(ys);
    TestSeries normal(FitByNormalEquations(*x, *y, k.degree));
    if (normal != nullptr) {
      EXPECT_LT(Digits(normal->items[0], k.coefficients[0]), 1.0);
    }
    TestSeries fit(FitPolynomial(*x, *y, k.degree));
    ASSERT_NE(fit, nullptr);
    for (int32_t i = 0; i <= k.degree; ++i) {
      EXPECT_GE(Digits(fit->items[i], k.coefficients[i]), k.digits) << "coefficient " << i;
    }
  }
}

// x = 1000 + i / 1024: the screen cannot vouch for the line's normal equations, but the QR fit
// agrees with them to 2^-30 (they hold 9.07 digits here), so their own bits stand.
TEST(FitSoundness, ConfirmedDoubtKeepsTheNormalEquationsBits) {
  std::vector<double> xs, ys;
  for (int i = 0; i < 12; ++i) {
    const double t = i / 1024.0;
    xs.push_back(1000 + t);
    ys.push_back(5 + 3 * t);
  }
  TestSeries x = MakeSeries(xs), y = MakeSeries(ys);
  TestSeries fit(FitPolynomial(*x, *y, 1)), normal(FitByNormalEquations(*x, *y, 1));
  ASSERT_NE(fit, nullptr);
  ASSERT_NE(normal, nullptr);
  EXPECT_TRUE(SameBits(fit->items[0], normal->items[0]));
  EXPECT_TRUE(SameBits(fit->items[1], normal->items[1]));
  EXPECT_LT(Digits(fit->items[1], 3.0), 9.1);
}

// Long series of time-stamp-like x: `spread` above `offset`, N points evenly spread, y on a line
// with a small deterministic wobble of 10^-2. Each power sum is an extended running sum of N
// terms, so its rounding grows with N; a screen that counted one rounding per sum kept the
// normal equations' 7 to 8 digits on x at 10^7 with a spread of 10^3, where the fallback gets
// them all. (With a spread of 10^4 the normal equations hold 9.1 to 9.2 digits, the fallback
// confirms them to 2^-30, and their bits stand.)
struct LongSeries {
  std::vector<double> x, y;
};

LongSeries MakeLongSeries(double offset, double spread, int points) {
  LongSeries s;
  uint64_t state = 12345;
  for (int k = 0; k < points; ++k) {
    const double t = spread * k / points;
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double wobble = (static_cast<double>(state >> 11) * 0x1p-53 - 0.5) * 1e-2;
    s.x.push_back(offset + t);
    s.y.push_back(2.0 + 0.5 * t + wobble);
  }
  return s;
}

// The least-squares line to far more digits than a double holds: x - offset and y are exact
// doubles, their products exact in binary128, and sums of 10^6 such terms keep some 28 digits.
std::vector<double> ReferenceLine(const LongSeries& s, double offset) {
  Quad n = 0, st = 0, sy = 0, stt = 0, sty = 0;
  for (std::size_t k = 0; k < s.x.size(); ++k) {
    const Quad t = static_cast<Quad>(s.x[k]) - static_cast<Quad>(offset);
    const Quad y = static_cast<Quad>(s.y[k]);
    n += 1;
    st += t;
    sy += y;
    stt += t * t;
    sty += t * y;
  }
  const Quad slope = (n * sty - st * sy) / (n * stt - st * st);
  const Quad intercept = (sy - slope * st) / n - slope * static_cast<Quad>(offset);
  return {static_cast<double>(intercept), static_cast<double>(slope)};
}

TEST(FitSoundness, LongSeriesOfTimeStampLikeXGetAccurateLines) {
  const struct {
    double spread;
    int points;
    double normalDigits;  // what the normal equations alone hold, measured
  } cases[] = {{1e3, 10000, 7.9}, {1e3, 100000, 7.9}, {1e3, 1000000, 7.7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "spread " << c.spread << ", " << c.points << " points");
    const LongSeries s = MakeLongSeries(1e7, c.spread, c.points);
    const std::vector<double> exact = ReferenceLine(s, 1e7);
    TestSeries x = MakeSeries(s.x), y = MakeSeries(s.y);
    TestSeries fit(FitPolynomial(*x, *y, 1));
    ASSERT_NE(fit, nullptr);
    TestSeries normal(FitByNormalEquations(*x, *y, 1));
    ASSERT_NE(normal, nullptr);
    for (int32_t i = 0; i <= 1; ++i) {
      EXPECT_LT(Digits(normal->items[i], exact[i]), c.normalDigits + 0.1) << "coefficient " << i;
      EXPECT_GE(Digits(fit->items[i], exact[i]), 13.0) << "coefficient " << i;
    }
  }
}

// x evenly spread over [-1, 1), 10^5 points, and y on a line with the same wobble: the sums
// are far from cancelling, and even N roundings per sum leave the normal equations trusted: their
// own bits stand. (That the screen passes here, without the fallback, fit_heap_tests shows from the
// blocks the fit takes.)
TEST(FitSoundness, WellConditionedLongSeriesKeepTheNormalEquationsBits) {
  const LongSeries s = MakeLongSeries(-1, 2, 100000);
  TestSeries x = MakeSeries(s.x), y = MakeSeries(s.y);
  TestSeries fit(FitPolynomial(*x, *y, 1)), normal(FitByNormalEquations(*x, *y, 1));
  ASSERT_NE(fit, nullptr);
  ASSERT_NE(normal, nullptr);
  EXPECT_TRUE(SameBits(fit->items[0], FromBits(0x4003ffff1f315bad)));
  EXPECT_TRUE(SameBits(fit->items[1], FromBits(0x3fdfffdf6e10be1a)));
  EXPECT_TRUE(SameBits(fit->items[0], normal->items[0]));
  EXPECT_TRUE(SameBits(fit->items[1], normal->items[1]));
}

// A cubic through points on a parabola clustered at 10^3 .. 10^7: its x^3 coefficient is 0,
// and shifting the QR fit from x - c back to x loses more than it can resolve. Neither method
// determines the fit: no series, where the normal equations alone return one.
TEST(FitSoundness, FitNeitherMethodDeterminesGivesNoSeries) {
  for (double c : {1e3, 1e5, 1e7}) {
    for (int32_t degree : {3, 5, 8}) {
      SCOPED_TRACE(testing::Message() << "centre " << c << ", degree " << degree);
      std::vector<double> xs, ys;
      for (int i = 0; i < 12; ++i) {
        const double t = i / 1024.0;
        xs.push_back(c + t);
        ys.push_back(1 + t - 2 * t * t);
      }
      TestSeries x = MakeSeries(xs), y = MakeSeries(ys);
      EXPECT_EQ(FitPolynomial(*x, *y, degree), nullptr);
      TestSeries normal(FitByNormalEquations(*x, *y, degree));
      EXPECT_NE(normal, nullptr);
    }
  }
}

// Random fits over small integers x in [-20, 20] (2 to 40 points, random y in steps of 1/8).
struct RandomFit {
  std::vector<double> x, y;
  int32_t degree;
};

RandomFit MakeRandomFit(std::mt19937_64& random, int32_t lowestDegree, int32_t highestDegree) {
  RandomFit f;
  const int points = 2 + static_cast<int>(random() % 39);
  f.degree = lowestDegree + static_cast<int32_t>(random() % (highestDegree - lowestDegree + 1));
  for (int k = 0; k < points; ++k) {
    f.x.push_back(static_cast<double>(static_cast<int64_t>(random() % 41) - 20));
    f.y.push_back(static_cast<double>(static_cast<int64_t>(random() % 2001) - 1000) / 8.0);
  }
  return f;
}

int32_t DistinctCount(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return static_cast<int32_t>(std::unique(values.begin(), values.end()) - values.begin());
}

// Up to degree 6 these normal equations are well enough conditioned for extended precision: the
// fit is theirs to the bit, or none when the x do not determine it.
TEST(FitSoundness, SmallIntegerXKeepTheNormalEquationsBits) {
  std::mt19937_64 random(14);
  int kept = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const RandomFit f = MakeRandomFit(random, 0, 6);
    TestSeries x = MakeSeries(f.x), y = MakeSeries(f.y);
    TestSeries fit(FitPolynomial(*x, *y, f.degree));
    if (f.degree > 0 && DistinctCount(f.x) <= f.degree) {
      EXPECT_EQ(fit, nullptr) << "trial " << trial;
      continue;
    }
    TestSeries normal(FitByNormalEquations(*x, *y, f.degree));
    ASSERT_NE(fit, nullptr) << "trial " << trial;
    ASSERT_NE(normal, nullptr) << "trial " << trial;
    for (int32_t i = 0; i <= f.degree; ++i) {
      ASSERT_TRUE(SameBits(fit->items[i], normal->items[i]))
          << "trial " << trial << ", coefficient " << i;
    }
    ++kept;
  }
  EXPECT_GT(kept, 3000);
}

// The least-squares coefficients to 113 bits: the normal equations of small integers are exact
// in binary128, and Gauss-Jordan elimination there leaves far more digits than a double holds.
std::vector<double> ReferenceFit(const RandomFit& f) {
  const int n = f.degree;
  std::vector<std::vector<Quad>> a(n + 1, std::vector<Quad>(n + 2, 0));
  for (std::size_t k = 0; k < f.x.size(); ++k) {
    std::vector<Quad> power(2 * n + 1);
    power[0] = 1;
    for (int j = 1; j <= 2 * n; ++j) power[j] = power[j - 1] * static_cast<Quad>(f.x[k]);
    for (int i = 0; i <= n; ++i) {
      for (int j = 0; j <= n; ++j) a[i][j] += power[i + j];
      a[i][n + 1] += power[i] * static_cast<Quad>(f.y[k]);
    }
  }
  auto magnitude = [](Quad v) { return v < 0 ? -v : v; };
  for (int c = 0; c <= n; ++c) {
    int pivot = c;
    for (int i = c + 1; i <= n; ++i) {
      if (magnitude(a[i][c]) > magnitude(a[pivot][c])) pivot = i;
    }
    std::swap(a[c], a[pivot]);
    for (int i = 0; i <= n; ++i) {
      if (i == c) continue;
      const Quad factor = a[i][c] / a[c][c];
      for (int j = c; j <= n + 1; ++j) a[i][j] -= factor * a[c][j];
    }
  }
  std::vector<double> coefficients(n + 1);
  for (int i = 0; i <= n; ++i) coefficients[i] = static_cast<double>(a[i][n + 1] / a[i][i]);
  return coefficients;
}

// At degrees 7 and 8 on few points the normal equations lose digits now and then; exactly there
// the answer changes, and the new one is accurate (12.6 digits at the least, measured).
TEST(FitSoundness, WhereTheAnswerChangesItGainsDigits) {
  std::mt19937_64 random(8);
  int changed = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const RandomFit f = MakeRandomFit(random, 7, 8);
    if (DistinctCount(f.x) <= f.degree) continue;
    TestSeries x = MakeSeries(f.x), y = MakeSeries(f.y);
    TestSeries fit(FitPolynomial(*x, *y, f.degree));
    TestSeries normal(FitByNormalEquations(*x, *y, f.degree));
    ASSERT_NE(fit, nullptr) << "trial " << trial;
    ASSERT_NE(normal, nullptr) << "trial " << trial;
    bool same = true;
    for (int32_t i = 0; i <= f.degree; ++i)
      same = same && Bits(fit->items[i]) == Bits(normal->items[i]);
    if (same) continue;
    ++changed;
    const std::vector<double> exact = ReferenceFit(f);
    double before = 16.0, after = 16.0;
    for (int32_t i = 0; i <= f.degree; ++i) {
      before = std::min(before, Digits(normal->items[i], exact[i]));
      after = std::min(after, Digits(fit->items[i], exact[i]));
    }
    EXPECT_GE(after, 12.0) << "trial " << trial;
    EXPECT_LT(before, 9.1) << "trial " << trial;  // the screen's 2^-30 is 9.03 digits
  }
  EXPECT_GT(changed, 0);
}

}  // namespace
}  // namespace qal::test
