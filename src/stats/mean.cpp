#include "stats/mean.h"

#include "base/extended.h"

namespace qal {

// The running extremes start at the largest finite doubles, not at the infinities: a series of
// +inf values reports the largest finite double as its minimum.
static constexpr double kLargestDouble = 1.7976931348623157e308;

double Mean(StatSeries& series) noexcept {
  if (series.meanValid) return series.mean;
  if (series.count == 0) return 0.0;
  double sum = 0.0;
  double minimum = kLargestDouble;
  double maximum = -kLargestDouble;
  const double* items = series.items;
  for (int32_t k = 0; k < series.count; ++k) {
    const double x = items[k];
    // Formed in extended, rounded to double after every value.
    sum = RoundToDouble(static_cast<Extended>(x) + static_cast<Extended>(sum));
    // Strict tests: of equal values (+0.0 and -0.0) the one stored first stays.
    if (x < minimum) minimum = x;
    if (x > maximum) maximum = x;
  }
  series.mean = RoundToDouble(static_cast<Extended>(sum) / static_cast<Extended>(series.count));
  series.minimum = minimum;
  series.maximum = maximum;
  series.meanValid = 1;
  return series.mean;
}

Extended Sum(StatSeries& series) noexcept {
  return static_cast<Extended>(Mean(series)) * static_cast<Extended>(series.count);
}

double Minimum(StatSeries& series) noexcept {
  if (series.count == 0) return 0.0;
  Mean(series);
  return series.minimum;
}

double Maximum(StatSeries& series) noexcept {
  if (series.count == 0) return 0.0;
  Mean(series);
  return series.maximum;
}

Extended Range(StatSeries& series) noexcept {
  const Extended maximum = Maximum(series);
  const Extended minimum = Minimum(series);
  return maximum - minimum;
}

}  // namespace qal
