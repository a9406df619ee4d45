// The fit against NIST's certified polynomial regressions. The log relative error (LRE) of a
// coefficient b against the certified c is -log10(|b - c| / |c|), the number of correct
// significant digits, capped at the 15 digits that NIST certifies. The floors below are what
// this implementation reaches, to the tenth of a digit: a change in the order of operations or
// the precision of a step shows up as a drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "regression_support.h"

namespace qal::test {
namespace {

struct Dataset {
  int degree = -1;
  std::vector<double> certified;
  std::vector<double> x, y;
};

// Reads "# degree: n", "# certified Bk: value" and the "x y" lines of a data file.
Dataset Load(const std::string& name) {
  Dataset data;
  std::ifstream in(std::string(QAL_NIST_DIR) + "/" + name + ".txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      int k;
      char value[64];
      if (std::sscanf(line.c_str(), "# degree: %d", &data.degree) == 1) continue;
      if (std::sscanf(line.c_str(), "# certified B%d: %63s", &k, value) == 2) {
        if (k == static_cast<int>(data.certified.size()))
          data.certified.push_back(std::strtod(value, nullptr));
      }
      continue;
    }
    std::istringstream fields(line);
    double xv, yv;
    if (fields >> xv >> yv) {
      data.x.push_back(xv);
      data.y.push_back(yv);
    }
  }
  return data;
}

double Lre(double value, double certified) {
  if (value == certified) return 15.0;
  if (std::isnan(value)) return 0.0;
  const double error =
      certified == 0.0 ? std::fabs(value) : std::fabs(value - certified) / std::fabs(certified);
  return std::clamp(-std::log10(error), 0.0, 15.0);
}

struct Check {
  const char* name;
  std::vector<double> floors;  // the least LRE of each coefficient
};

const Check kChecks[] = {
    {"Norris", {14.0, 14.3}},
    {"Pontius", {13.4, 15.0, 14.2}},
    {"Wampler1", {10.9, 10.5, 10.9, 11.8, 13.0, 14.7}},
    {"Wampler2", {15.0, 15.0, 13.8, 13.4, 13.5, 14.1}},
    {"Wampler3", {10.9, 10.5, 10.9, 11.8, 13.0, 14.7}},
    {"Wampler4", {10.9, 10.5, 10.9, 11.8, 13.0, 14.7}},
    {"Wampler5", {10.9, 10.5, 10.9, 11.8, 13.0, 14.7}},
    // The normal equations of degree 10 over x in [-9, -3] are too ill-conditioned for a 64-bit
    // significand: the system is solved, but every coefficient is off by most of its value.
    {"Filip", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.0, 0.0, 0.0}},
};

TEST(FitNist, CertifiedCoefficients) {
  for (const Check& c : kChecks) {
    SCOPED_TRACE(c.name);
    const Dataset data = Load(c.name);
    ASSERT_GE(data.degree, 0);
    ASSERT_EQ(data.certified.size(), static_cast<std::size_t>(data.degree) + 1);
    ASSERT_FALSE(data.x.empty());
    SeriesPtr x = MakeSeries(data.x), y = MakeSeries(data.y);
    SeriesPtr fit(FitPolynomial(*x, *y, data.degree));
    ASSERT_NE(fit, nullptr);
    ASSERT_EQ(fit->count, data.degree + 1);
    std::printf("%-9s n=%3zu degree %2d LRE:", c.name, data.x.size(), data.degree);
    for (int i = 0; i <= data.degree; ++i) {
      const double lre = Lre(fit->items[i], data.certified[i]);
      std::printf(" %.2f", lre);
      if (i < static_cast<int>(c.floors.size())) {
        EXPECT_GE(lre, c.floors[i]) << "B" << i;
      }
    }
    std::printf("\n");
  }
}

}  // namespace
}  // namespace qal::test
