#include "stats/moments.h"

#include <cmath>

#include "base/extended.h"
#include "stats/mean.h"
#include "stats/variance.h"

namespace qal {

// One pass about the cached mean: each deviation rounded to double, raised to the order in
// extended, and added to a running sum rounded to double after every value.
static long double CentralPass(StatSeries& series, int32_t order) noexcept {
  const long double mean = Mean(series);
  const long double exponent = static_cast<double>(order);
  double sum = 0.0;
  for (int32_t k = 0; k < series.count; ++k) {
    const double deviation = RoundToDouble(static_cast<long double>(series.items[k]) - mean);
    const long double power = std::pow(static_cast<long double>(deviation), exponent);
    sum = RoundToDouble(power + static_cast<long double>(sum));
  }
  return static_cast<long double>(sum) / static_cast<long double>(series.count);
}

long double CentralMoment(StatSeries* series, int32_t order) noexcept {
  if (order == 0) return 1.0L;
  if (order == 1 || series == nullptr) return 0.0L;
  if (order == 2) return Variance(*series);
  if (series->count == 0) return 0.0L;
  return CentralPass(*series, order);
}

long double CommonMoment(StatSeries* series, int32_t order) noexcept {
  if (order == 0) return 1.0L;
  if (series == nullptr) return 0.0L;
  if (order == 1) return Mean(*series);
  if (series->count == 0) return 0.0L;
  const long double n = series->count;
  if (order == 2) {
    Variance(*series);  // brings sumSq (and the mean) up to date
    return static_cast<long double>(series->sumSq) / n;
  }
  return PowerSum(*series, static_cast<double>(order)) / n;
}

// The variance rounded to double, to the power 1.5, rounded to double.
static double PowerOneAndHalf(long double variance) noexcept {
  return RoundToDouble(std::pow(static_cast<long double>(RoundToDouble(variance)), 1.5L));
}

long double Skew(StatSeries& series) noexcept {
  const double divisor = PowerOneAndHalf(Variance(series));
  if (divisor == 0.0) return 0.0L;
  const long double m3 = CentralMoment(&series, 3);
  return m3 / static_cast<long double>(divisor);
}

long double SkewSel(StatSeries& series) noexcept {
  if (series.count < 3) return 0.0L;
  const long double n = static_cast<double>(series.count);
  const double divisor = PowerOneAndHalf(VarianceSel(series));
  if (divisor == 0.0) return 0.0L;
  const long double m3 = CentralMoment(&series, 3);
  return m3 * (n * n) / static_cast<long double>(divisor) / (n - 1.0L) / (n - 2.0L);
}

}  // namespace qal
