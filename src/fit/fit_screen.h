// A cheap bound on how far rounding can have carried the solution of the normal equations from
// the exact least-squares coefficients. The power sums hold each x^p summed in extended, so the
// solved system carries errors of a few units of the 64-bit significand relative to the sums'
// magnitudes; how much of that reaches a coefficient depends on the inverse of the system, which
// the eliminated matrix gives at the cost of n + 1 more solves.
#ifndef QAL_FIT_FIT_SCREEN_H
#define QAL_FIT_FIT_SCREEN_H

#include <cstdint>

#include "fit/normal_equations.h"

namespace qal {

// Magnitudes the screen and the fallback compare errors with, from the power sums S_0 .. S_2n
// (read from the filled matrix before elimination) and the sum of squares of y.
struct FitScales {
  // A_p: |S_p| for even p; for odd p the geometric mean of its even neighbours, which bounds
  // |sum x^p| from above without the cancellation of odd powers.
  Extended* sumMagnitudes = nullptr;  // 2n + 1 values
  // w_i: how large coefficient i must be to move the fitted values by 2^-20 of y's norm; below
  // it a coefficient counts as zero and only its absolute error matters.
  Extended* negligible = nullptr;  // n + 1 values
  Extended ySquares = 0.0;         // sum y^2, extended, in index order
  // N, the number of points (at least 1): each power sum is a running sum of N terms, and its
  // rounding error grows with N.
  int32_t points = 1;
};

// Fills `scales` (arrays of 2n + 1 and n + 1 values) from the matrix as filled, before any
// elimination.
void MeasureFitScales(WorkMatrix& a, const StatSeries& y, int32_t n, FitScales& scales) noexcept;

enum class ScreenVerdict { kSound, kDoubtful, kOutOfMemory };

// Whether the solved system (both elimination passes done, `pivots` as forward elimination
// chose them) can be trusted to 2^-30 of each coefficient's size. Replaces the elements below
// the diagonal by the elimination factors formed from them; nothing else in `a` changes.
ScreenVerdict ScreenNormalEquations(WorkMatrix& a, const int32_t* pivots, const FitScales& scales,
                                    int32_t n) noexcept;

}  // namespace qal

#endif
