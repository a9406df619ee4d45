#include "stats/variance.h"

#include <cmath>

#include "base/extended.h"
#include "stats/mean.h"

namespace qal {

// Corrected two-pass variance about the cached double mean m: with d = x - m in extended,
// (sum d^2 - (sum d)^2 / n) / n. The second term takes back the error of m itself.
static Extended DeviationVariance(const StatSeries& series, double m) noexcept {
  const Extended mean = m;
  Extended sum = 0.0;
  Extended sumSquares = 0.0;
  for (int32_t k = 0; k < series.count; ++k) {
    const Extended d = static_cast<Extended>(series.items[k]) - mean;
    sum += d;
    sumSquares += d * d;
  }
  const Extended n = series.count;
  const Extended variance = (sumSquares - (sum * sum) / n) / n;
  if (IsNan(variance)) return variance;
  return variance > 0.0 ? variance : 0.0;
}

Extended Variance(StatSeries& series) noexcept {
  if (series.count == 0) return 0.0;
  if (series.sumSqValid) return series.variance;
  double sumSq = 0.0;
  for (int32_t k = 0; k < series.count; ++k) {
    const Extended x = series.items[k];
    sumSq = RoundToDouble(x * x + static_cast<Extended>(sumSq));
  }
  series.sumSq = sumSq;
  const double m = Mean(series);
  const Extended n = series.count;
  const Extended meanSquare = static_cast<Extended>(sumSq) / n;
  const Extended mean = m;
  Extended variance = meanSquare - mean * mean;
  // 2^-16: the difference kept fewer than 16 of the 53 bits of the mean square.
  if (!(variance > meanSquare * 0x1p-16)) variance = DeviationVariance(series, m);
  series.variance = variance;
  series.sumSqValid = 1;
  return variance;
}

Extended StdDev(StatSeries& series) noexcept {
  return Sqrt(static_cast<Extended>(RoundToDouble(Variance(series))));
}

Extended VarianceSel(StatSeries& series) noexcept {
  if (series.count < 2) return 0.0;
  const Extended variance = Variance(series);
  const Extended n = series.count;
  return variance * n / (n - 1.0);
}

Extended StdDevSel(StatSeries& series) noexcept {
  return Sqrt(static_cast<Extended>(RoundToDouble(VarianceSel(series))));
}

}  // namespace qal
