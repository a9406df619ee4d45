// The fit against NIST's certified polynomial regressions. The log relative error (LRE) of a
// coefficient b against the certified c is -log10(|b - c| / |c|), the number of correct
// significant digits, capped at the 15 digits that NIST certifies. The floors below are what
// this implementation reaches, to the tenth of a digit: a change in the order of operations or
// the precision of a step shows up as a drop. Where the normal equations are sound their
// coefficients are the answer to the bit; only Filip's are not, and the QR fallback answers it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "fit/normal_equations.h"
#include "nist.h"
#include "same_bits.h"
#include "test_series.h"

namespace qal::test {
namespace {

struct Dataset {
  int degree = -1;
  std::vector<double> certified;
  std::vector<double> x, y;
};

// A polynomial set of tests/data/nist: its degree, certified coefficients and (x, y) pairs.
Dataset Load(const std::string& name) {
  NistData nist;
  if (!ReadNist(std::string(QAL_NIST_DIR) + "/" + name + ".txt", nist)) return Dataset{};
  return Dataset{nist.Degree(), nist.CertifiedCoefficients(), nist.x, nist.y};
}

struct Check {
  const char* name;
  bool normalEquations;        // the answer is the normal equations' solution, bit for bit
  std::vector<double> floors;  // the least LRE of each coefficient
};

const Check kChecks[] = {
    {"Norris", true, {14.0, 14.3}},
    {"Pontius", true, {13.4, 15.0, 14.2}},
    {"Wampler1", true, {10.9, 10.5, 10.9, 11.8, 13.0, 14.7}},
    {"Wampler2", true, {15.0, 15.0, 13.8, 13.4, 13.5, 14.1}},
    {"Wampler3", true, {10.9, 10.5, 10.9, 11.8, 13.0, 14.7}},
    {"Wampler4", true, {10.9, 10.5, 10.9, 11.8, 13.0, 14.7}},
    {"Wampler5", true, {10.9, 10.5, 10.9, 11.8, 13.0, 14.7}},
    // The normal equations of degree 10 over x in [-9, -3] are too ill-conditioned for a 64-bit
    // significand: solved, every coefficient is off by most of its value (LRE 0.1). The QR fit
    // on x centred and scaled into [-1, 1] gets as many digits as the data carry.
    {"Filip", false, {14.0, 14.4, 14.3, 14.0, 14.2, 14.2, 14.0, 14.1, 14.3, 14.1, 14.1}},
};

TEST(FitNist, CertifiedCoefficients) {
  for (const Check& c : kChecks) {
    SCOPED_TRACE(c.name);
    const Dataset data = Load(c.name);
    ASSERT_GE(data.degree, 0);
    ASSERT_EQ(data.certified.size(), static_cast<std::size_t>(data.degree) + 1);
    ASSERT_FALSE(data.x.empty());
    TestSeries x = MakeSeries(data.x), y = MakeSeries(data.y);
    TestSeries fit(FitPolynomial(*x, *y, data.degree));
    TestSeries normal(FitByNormalEquations(*x, *y, data.degree));
    ASSERT_NE(fit, nullptr);
    ASSERT_NE(normal, nullptr);
    ASSERT_EQ(fit->count, data.degree + 1);
    std::printf("%-9s n=%3zu degree %2d LRE:", c.name, data.x.size(), data.degree);
    for (int i = 0; i <= data.degree; ++i) {
      const double lre = Lre(fit->items[i], data.certified[i]);
      std::printf(" %.2f", lre);
      if (i < static_cast<int>(c.floors.size())) {
        EXPECT_GE(lre, c.floors[i]) << "B" << i;
      }
      if (c.normalEquations) {
        EXPECT_TRUE(SameBits(fit->items[i], normal->items[i])) << "B" << i;
      }
    }
    std::printf("   normal equations alone:");
    for (int i = 0; i <= data.degree; ++i)
      std::printf(" %.2f", Lre(normal->items[i], data.certified[i]));
    std::printf("\n");
  }
}

// The normal equations' own bits on these sets, recorded from the fit as it was before the
// screen and the fallback came: the sound answers must not move by a bit. (Wampler3 to 5 differ
// from Wampler1 only in y's noise, which the fit averages to the same coefficients.)
TEST(FitNist, SoundFitsKeepTheirRecordedBits) {
  const std::vector<uint64_t> wampler1 = {0x3ff000000000b31b, 0x3feffffffffc2918,
                                          0x3ff000000000c40e, 0x3fefffffffffc942,
                                          0x3ff0000000000190, 0x3feffffffffffff0};
  const struct {
    const char* name;
    std::vector<uint64_t> bits;
  } recorded[] = {
      {"Norris", {0xbfd0c9e6b7b61ef4, 0x3ff008aba502b602}},
      {"Pontius", {0x3f46124784cc98c4, 0x3ea890571e3fd7f8, 0xbcec785a0b39f51a}},
      {"Wampler1", wampler1},
      {"Wampler2",
       {0x3ff0000000000002, 0x3fb9999999999999, 0x3f847ae147ae1428, 0x3f50624dd2f1aaa2,
        0x3f1a36e2eb1c425d, 0x3ee4f8b588e36919}},
      {"Wampler3", wampler1},
      {"Wampler4", wampler1},
      {"Wampler5", wampler1},
  };
  for (const auto& r : recorded) {
    SCOPED_TRACE(r.name);
    const Dataset data = Load(r.name);
    TestSeries x = MakeSeries(data.x), y = MakeSeries(data.y);
    TestSeries fit(FitPolynomial(*x, *y, data.degree));
    ASSERT_NE(fit, nullptr);
    ASSERT_EQ(fit->count, static_cast<int32_t>(r.bits.size()));
    for (std::size_t i = 0; i < r.bits.size(); ++i) {
      EXPECT_TRUE(SameBits(fit->items[i], FromBits(r.bits[i]))) << "B" << i;
    }
  }
}

}  // namespace
}  // namespace qal::test
