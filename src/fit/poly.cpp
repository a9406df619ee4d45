/*
 * Folds the coefficients, highest power first, into one double; an empty series gives 0.
 */
#include "fit/poly.h"

#include "base/extended.h"

namespace qal {

int32_t EvaluatePolynomial(const StatSeries& coefficients, double x) noexcept {
  const Extended point = x;
  double value = 0.0;
  for (int32_t i = coefficients.count - 1; i >= 0; --i) {
    const Extended product = static_cast<Extended>(value) * point;
    // Coefficients 1, 2, 3 at x = 2: value runs 3, 8, 17.
    value = RoundToDouble(product + static_cast<Extended>(coefficients.items[i]));
  }
  return TruncateToLow32(value);
}

}  // namespace qal
