// Least-squares polynomial fit: the normal equations in extended precision where they are sound,
// a QR fit where they are not.
#ifndef QAL_FIT_FIT_H
#define QAL_FIT_FIT_H

#include <cstdint>

#include "series/series.h"

namespace qal {

// The largest degree fitted, so that a degree from SQL cannot exhaust the server's memory. At
// this degree the fit holds at most 64 MiB of matrices at once, plus vectors of n + 1 values
// (under 0.3 MiB): the work matrix of the normal equations, (n + 1)(n + 2) extended values, is
// given back before the fallback takes the triangle R and its inverse, which together take the
// same room. Time is bounded too, though not short: at this degree the elimination alone takes
// about 14 s on a current x86-64 core, as long as a pass of powl over some twenty million
// values. The accuracy screen adds about (n + 1)^3 extended multiply-adds, the fallback
// N (n + 1)^2 / 2 rotation steps for N points and (n + 1)^3 / 6 for the inverse: at degree 1000
// on 1001 points they take 4.5 s beside the normal equations' 2.1 s, so at this degree the
// whole fit may take about a minute.
inline constexpr int32_t kMaxFitDegree = 2046;

// The degree + 1 coefficients (value i belongs to x^i) as a new series of that capacity and
// count with every flag clear. They are the normal equations' solution wherever that is sound;
// where a screen doubts it and a QR fit on centred, scaled x disagrees, the QR fit's, if its
// error estimate holds. nullptr for a negative or too large degree, series of different lengths,
// two empty series at degree 0, fewer than degree + 1 distinct x, a fit neither method
// determines to 2^-10, or a failed allocation. Neither input series is changed; both may be the
// same series.
StatSeries* FitPolynomial(const StatSeries& x, const StatSeries& y, int32_t degree) noexcept;

}  // namespace qal

#endif
