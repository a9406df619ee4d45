#include "stats/moments.h"

#include <cmath>

#include "base/extended.h"
#include "stats/mean.h"
#include "stats/variance.h"

namespace qal {

// One pass about the cached mean: each deviation rounded to double, raised to the order in
// extended, and added to a running sum rounded to double after every value.
static Extended CentralPass(StatSeries& series, int32_t order) noexcept {
  const Extended mean = Mean(series);
  const Extended exponent = static_cast<double>(order);
  double sum = 0.0;
  for (int32_t k = 0; k < series.count; ++k) {
    const double deviation = RoundToDouble(static_cast<Extended>(series.items[k]) - mean);
    const Extended power = Pow(static_cast<Extended>(deviation), exponent);
    sum = RoundToDouble(power + static_cast<Extended>(sum));
  }
  return static_cast<Extended>(sum) / static_cast<Extended>(series.count);
}

Extended CentralMoment(StatSeries* series, int32_t order) noexcept {
  if (order == 0) return 1.0;
  if (order == 1 || series == nullptr) return 0.0;
  if (order == 2) return Variance(*series);
  if (series->count == 0) return 0.0;
  return CentralPass(*series, order);
}

Extended CommonMoment(StatSeries* series, int32_t order) noexcept {
  if (order == 0) return 1.0;
  if (series == nullptr) return 0.0;
  if (order == 1) return Mean(*series);
  if (series->count == 0) return 0.0;
  const Extended n = series->count;
  if (order == 2) {
    Variance(*series);  // brings sumSq (and the mean) up to date
    return static_cast<Extended>(series->sumSq) / n;
  }
  return PowerSum(*series, static_cast<double>(order)) / n;
}

// The variance rounded to double, to the power 1.5, rounded to double.
static double PowerOneAndHalf(Extended variance) noexcept {
  return RoundToDouble(Pow(static_cast<Extended>(RoundToDouble(variance)), 1.5));
}

Extended Skew(StatSeries& series) noexcept {
  const double divisor = PowerOneAndHalf(Variance(series));
  if (divisor == 0.0) return 0.0;
  const Extended m3 = CentralMoment(&series, 3);
  return m3 / static_cast<Extended>(divisor);
}

Extended SkewSel(StatSeries& series) noexcept {
  if (series.count < 3) return 0.0;
  const Extended n = static_cast<double>(series.count);
  const double divisor = PowerOneAndHalf(VarianceSel(series));
  if (divisor == 0.0) return 0.0;
  const Extended m3 = CentralMoment(&series, 3);
  return m3 * (n * n) / static_cast<Extended>(divisor) / (n - 1.0) / (n - 2.0);
}

}  // namespace qal
