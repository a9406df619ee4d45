// Least-squares polynomial fit: the normal equations in extended precision where they are sound,
// a QR fit where they are not.
#ifndef QAL_FIT_FIT_H
#define QAL_FIT_FIT_H

#include <cstdint>

#include "series/series.h"

namespace qal {

// The largest degree fitted. The contract bounds the degree only by memory, but a degree from SQL
// must not pin a server core for minutes, and a running external call cannot be cancelled (not
// by a statement timeout, nor by deleting its MON$STATEMENTS or MON$ATTACHMENTS row). A fit of
// degree n over N points costs about N (3n + 2) extended power evaluations for its sums, plus
// (n + 1)^3 steps for the elimination and the screen, and where the screen doubts, N (n + 1)^2 / 2
// rotation steps for the fallback. On well-scaled data (x on [-1, 1], smooth or exactly
// polynomial y, 2,000 to 20,000 points) the rule accepts nothing above degree 28: an extended
// sum of powers cannot resolve more. So degrees above 64 answer no series at once. At 64 the work
// matrix is 65 x 66 extended values (67 KiB), and a fit whose screen doubts takes about 0.12 ms
// per point on a current x86-64 core (2.7 s over 20,000 points), the fallback's rotations most.
inline constexpr int32_t kMaxFitDegree = 64;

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
