// The work memory of one fit, for the caller that charges it to a budget while the fit runs.
#ifndef QAL_FIT_FIT_WORK_H
#define QAL_FIT_FIT_WORK_H

#include <cstdint>

#include "fit/fit.h"

namespace qal {

// At least the sum of every block that FitPolynomial asks the heap for at `degree`, its result
// aside (which is a series of degree + 1 values, charged as one): the matrices and triangles,
// about 32 (n + 1)^2 bytes, and some ten vectors of n + 1 values. It depends on the degree
// alone, not on the number of points. 0 for a degree that the fit refuses before it allocates.
inline constexpr uint64_t FitWorkBytes(int32_t degree) noexcept {
  if (degree < 0 || degree > kMaxFitDegree) return 0;
  const uint64_t n = static_cast<uint64_t>(degree);
  return 32 * (n + 1) * (n + 10);
}

}  // namespace qal

#endif
