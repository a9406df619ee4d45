#include "stats/variance.h"

#include <cmath>

#include "base/extended.h"
#include "stats/mean.h"

namespace qal {

// Corrected two-pass variance about the cached double mean m: with d = x - m in extended,
// (sum d^2 - (sum d)^2 / n) / n. The second term takes back the error of m itself.
static long double DeviationVariance(const StatSeries& series, double m) noexcept {
  const long double mean = m;
  long double sum = 0.0L;
  long double sumSquares = 0.0L;
  for (int32_t k = 0; k < series.count; ++k) {
    const long double d = static_cast<long double>(series.items[k]) - mean;
    sum += d;
    sumSquares += d * d;
  }
  const long double n = series.count;
  const long double variance = (sumSquares - (sum * sum) / n) / n;
  if (std::isnan(variance)) return variance;
  return variance > 0.0L ? variance : 0.0L;
}

long double Variance(StatSeries& series) noexcept {
  if (series.count == 0) return 0.0L;
  if (series.sumSqValid) return series.variance;
  double sumSq = 0.0;
  for (int32_t k = 0; k < series.count; ++k) {
    const long double x = series.items[k];
    sumSq = RoundToDouble(x * x + static_cast<long double>(sumSq));
  }
  series.sumSq = sumSq;
  const double m = Mean(series);
  const long double n = series.count;
  const long double meanSquare = static_cast<long double>(sumSq) / n;
  const long double mean = m;
  long double variance = meanSquare - mean * mean;
  // 2^-16: the difference kept fewer than 16 of the 53 bits of the mean square.
  if (!(variance > meanSquare * 0x1p-16L)) variance = DeviationVariance(series, m);
  series.variance = variance;
  series.sumSqValid = 1;
  return variance;
}

long double StdDev(StatSeries& series) noexcept {
  return std::sqrt(static_cast<long double>(RoundToDouble(Variance(series))));
}

long double VarianceSel(StatSeries& series) noexcept {
  if (series.count < 2) return 0.0L;
  const long double variance = Variance(series);
  const long double n = series.count;
  return variance * n / (n - 1.0L);
}

long double StdDevSel(StatSeries& series) noexcept {
  return std::sqrt(static_cast<long double>(RoundToDouble(VarianceSel(series))));
}

}  // namespace qal
