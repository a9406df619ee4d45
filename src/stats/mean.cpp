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
    sum = RoundToDouble(static_cast<long double>(x) + static_cast<long double>(sum));
    // Strict tests: of equal values (+0.0 and -0.0) the one stored first stays.
    if (x < minimum) minimum = x;
    if (x > maximum) maximum = x;
  }
  series.mean =
      RoundToDouble(static_cast<long double>(sum) / static_cast<long double>(series.count));
  series.minimum = minimum;
  series.maximum = maximum;
  series.meanValid = 1;
  return series.mean;
}

long double Sum(StatSeries& series) noexcept {
  return static_cast<long double>(Mean(series)) * static_cast<long double>(series.count);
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

long double Range(StatSeries& series) noexcept {
  const long double maximum = Maximum(series);
  const long double minimum = Minimum(series);
  return maximum - minimum;
}

}  // namespace qal
