// Accuracy on NIST's univariate reference sets (StRD): the log relative error (LRE, the number
// of correct significant digits, capped at 15) of the mean and of the sample standard deviation,
// with the library's variance and with the plain sum-of-squares formula sumSq/n - mean^2 that
// it replaces where that formula has cancelled. Prints the table; asserts the digits observed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "nist.h"
#include "stats/mean.h"
#include "stats/variance.h"
#include "stats_support.h"

namespace {

using qal::test::Lre;
using qal::test::NistData;

// The sample standard deviation by sumSq/n - mean^2 alone, each step rounded as the library
// rounds it: a double running sum of squares formed in extended, the difference in extended.
double PlainFormulaSampleSd(const std::vector<double>& values, double mean) {
  double sumSq = 0.0;
  for (double x : values) {
    const qal::Extended square = static_cast<qal::Extended>(x) * x;
    sumSq = static_cast<double>(square + sumSq);
  }
  const qal::Extended n = static_cast<qal::Extended>(values.size());
  const qal::Extended variance = sumSq / n - static_cast<qal::Extended>(mean) * mean;
  const qal::Extended sample = variance * n / (n - 1.0);
  return static_cast<double>(qal::Sqrt(qal::Extended(static_cast<double>(sample))));
}

// The sample standard deviation of the stored doubles themselves (not of the decimal data that
// they approximate), by the corrected two-pass formula about an extended mean: the most that any
// computation on these doubles can reach.
double StoredDoublesSampleSd(const std::vector<double>& values) {
  const qal::Extended n = static_cast<qal::Extended>(values.size());
  qal::Extended sum = 0.0;
  for (double x : values) sum += x;
  const qal::Extended mean = sum / n;
  qal::Extended deviations = 0.0;
  qal::Extended squares = 0.0;
  for (double x : values) {
    const qal::Extended d = x - mean;
    deviations += d;
    squares += d * d;
  }
  return static_cast<double>(qal::Sqrt((squares - deviations * deviations / n) / (n - 1.0)));
}

struct Expectation {
  const char* name;
  double meanFloor;  // lowest LRE accepted for the mean
  double sdFloor;    // lowest LRE accepted for the sample standard deviation
};

// Floors at what the library achieves on x86-64, rounded down to half a digit (the table that
// the test prints). On NumAcc3 and NumAcc4 the stored doubles themselves are 1e6 and 1e7 times
// the spread away from zero, so their representation error alone limits the digits.
const Expectation kSets[] = {
    {"PiDigits", 15.0, 15.0}, {"Lottery", 15.0, 15.0},  {"Lew", 15.0, 15.0},
    {"Mavro", 15.0, 13.0},    {"Michelso", 15.0, 13.5}, {"NumAcc1", 15.0, 15.0},
    {"NumAcc2", 14.0, 11.5},  {"NumAcc3", 15.0, 9.0},   {"NumAcc4", 14.0, 8.0},
};

TEST(NistUnivariate, LogRelativeErrors) {
  std::printf("%-10s %6s %9s %16s %16s %22s\n", "set", "n", "mean LRE", "sd LRE (library)",
              "sd LRE (plain)", "sd LRE (best possible)");
  for (const Expectation& expectation : kSets) {
    SCOPED_TRACE(expectation.name);
    NistData set;
    ASSERT_TRUE(
        qal::test::ReadNist(std::string(QAL_NIST_DIR) + "/" + expectation.name + ".txt", set));
    const std::vector<double>& values = set.x;
    const double certifiedMean = set.Number("certified mean");
    const double certifiedSd = set.Number("certified sd");  // with divisor n - 1
    ASSERT_TRUE(std::isfinite(certifiedMean) && std::isfinite(certifiedSd));
    qal::test::TestSeries series(values);
    ASSERT_EQ(static_cast<size_t>(series->count), values.size());
    const double mean = qal::Mean(*series);
    const double sd = qal::test::Returned(qal::StdDevSel(*series));
    const double plainSd = PlainFormulaSampleSd(values, mean);
    const double meanLre = Lre(mean, certifiedMean);
    const double sdLre = Lre(sd, certifiedSd);
    const double plainSdLre = Lre(plainSd, certifiedSd);
    const double bestSdLre = Lre(StoredDoublesSampleSd(values), certifiedSd);
    std::printf("%-10s %6zu %9.1f %16.1f %10.1f%-6s %22.1f\n", expectation.name, values.size(),
                meanLre, sdLre, plainSdLre, std::isnan(plainSd) ? " (NaN)" : "", bestSdLre);
    EXPECT_GE(meanLre, expectation.meanFloor);
    EXPECT_GE(sdLre, expectation.sdFloor);
  }
}

}  // namespace
