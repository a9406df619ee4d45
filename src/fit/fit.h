// Least-squares polynomial fit by the normal equations, solved in extended precision.
#ifndef QAL_FIT_FIT_H
#define QAL_FIT_FIT_H

#include <cstdint>

#include "series/series.h"

namespace qal {

// The largest degree fitted. The work matrix of degree n holds (n + 1)(n + 2) extended values
// and its elimination takes about (n + 1)^3 / 3 steps; this bound keeps the matrix within 64 MiB,
// so that a degree from SQL cannot exhaust the server's memory. Time is bounded too, though not
// short: at this degree the elimination alone takes about 14 s on a current x86-64 core, as
// long as a pass of powl over some twenty million values.
inline constexpr int32_t kMaxFitDegree = 2046;

// The degree + 1 coefficients (value i belongs to x^i) as a new series of that capacity and
// count with every flag clear; nullptr for a negative or too large degree, series of different
// lengths, two empty series at degree 0, a singular system or a failed allocation. Neither input
// series is changed; both may be the same series.
StatSeries* FitPolynomial(const StatSeries& x, const StatSeries& y, int32_t degree) noexcept;

}  // namespace qal

#endif
