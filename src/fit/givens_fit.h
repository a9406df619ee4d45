// The least-squares fit by a QR factorisation of the matrix of powers, for the fits whose
// normal equations cannot be trusted. Centring and scaling x into [-1, 1] first keeps the powers
// well apart, and the Givens rotations work on the powers themselves, not on their squared sums,
// so the condition number enters once instead of twice. The factor R is built one point at a
// time: no matrix of N rows is ever held.
#ifndef QAL_FIT_GIVENS_FIT_H
#define QAL_FIT_GIVENS_FIT_H

#include <cstdint>

#include "series/series.h"

namespace qal {

enum class FallbackVerdict { kAccurate, kInaccurate, kOutOfMemory };

// Fits degree n (>= 1) to equally long series and writes the n + 1 coefficients of x^i into
// `coefficients`. kAccurate if an error estimate puts each within 2^-10 of its size (the larger
// of its magnitude and negligible[i]); NaN or infinite estimates are not accurate.
FallbackVerdict FitByGivensRotations(const StatSeries& x, const StatSeries& y, int32_t n,
                                     const Extended* negligible, Extended* coefficients) noexcept;

}  // namespace qal

#endif
