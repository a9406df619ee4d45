#include "fit/fit_screen.h"

#include <cmath>

#include "fit/heap_array.h"

namespace qal {
namespace {

constexpr Extended kRoundoff = 0x1p-64;      // unit roundoff of the 64-bit significand
constexpr Extended kTrustedShare = 0x1p-30;  // error allowed relative to a coefficient
constexpr Extended kNegligibleShare = 0x1p-20;

// S_p from the filled matrix: row 0 holds S_0 .. S_n, column n of row i holds S_(n+i).
Extended PowerSumAt(WorkMatrix& a, int32_t p, int32_t n) noexcept {
  return p <= n ? a[0][p] : a[p - n][n];
}

Extended Larger(Extended a, Extended b) noexcept {
  return Fmax(a, b);
}

}  // namespace

void MeasureFitScales(WorkMatrix& a, const StatSeries& y, int32_t n, FitScales& scales) noexcept {
  Extended squares = 0.0;
  for (int32_t k = 0; k < y.count; ++k) {
    const Extended v = y.items[k];
    squares += v * v;
  }
  scales.ySquares = squares;
  scales.points = y.count > 0 ? y.count : 1;
  Extended* magnitude = scales.sumMagnitudes;
  for (int32_t p = 0; p <= 2 * n; p += 2) magnitude[p] = Fabs(PowerSumAt(a, p, n));
  for (int32_t p = 1; p < 2 * n; p += 2) {
    magnitude[p] = Sqrt(Fabs(PowerSumAt(a, p - 1, n)) * Fabs(PowerSumAt(a, p + 1, n)));
  }
  const Extended yNorm = Sqrt(squares);
  for (int32_t i = 0; i <= n; ++i) {
    scales.negligible[i] = (yNorm / Sqrt(magnitude[2 * i])) * kNegligibleShare;
  }
}

// The solution q of the normal equations moves by about |A^-1| (|A| |q| + |T|) times the sums'
// relative error, where |A| is bounded by the sums' magnitudes and |T_m| by sqrt(A_2m * sum y^2)
// (Cauchy-Schwarz). Each sum is an extended running sum of N terms, so its relative error is
// bounded by N units of roundoff, not one: a bound flat in N would trust long series too far.
// |A^-1| comes column by column from solving A z = e_m with the factors already made.
ScreenVerdict ScreenNormalEquations(WorkMatrix& a, const int32_t* pivots, const FitScales& scales,
                                    int32_t n) noexcept {
  HeapArray<Extended> residualScale, errorBound, column;
  if (!residualScale.Allocate(n + 1) || !errorBound.Allocate(n + 1) || !column.Allocate(n + 1))
    return ScreenVerdict::kOutOfMemory;
  const Extended* magnitude = scales.sumMagnitudes;
  for (int32_t m = 0; m <= n; ++m) {
    Extended v = Sqrt(magnitude[2 * m] * scales.ySquares);
    for (int32_t j = 0; j <= n; ++j) {
      v = v + magnitude[m + j] * Fabs(SolvedQuotient(a, j, n));
    }
    residualScale[m] = v;
    errorBound[m] = 0.0;
  }
  // The factors of forward elimination, made once instead of once per column of the inverse.
  for (int32_t c = 0; c < n; ++c) {
    for (int32_t i = c + 1; i <= n; ++i) a[i][c] = -a[i][c] / a[c][c];
  }
  Extended* z = column.data();
  for (int32_t m = 0; m <= n; ++m) {
    for (int32_t i = 0; i <= n; ++i) z[i] = i == m ? 1.0 : 0.0;
    for (int32_t c = 0; c < n; ++c) {
      const Extended t = z[c];
      z[c] = z[pivots[c]];
      z[pivots[c]] = t;
    }
    for (int32_t c = 0; c < n; ++c) {
      for (int32_t i = c + 1; i <= n; ++i) z[i] = z[i] + a[i][c] * z[c];
    }
    for (int32_t c = n; c >= 0; --c) {
      const Extended* row = a[c];
      Extended s = z[c];
      for (int32_t j = c + 1; j <= n; ++j) s = s - row[j] * z[j];
      z[c] = s / row[c];
    }
    for (int32_t i = 0; i <= n; ++i) errorBound[i] = errorBound[i] + Fabs(z[i]) * residualScale[m];
  }
  // 2^-64 N is exact: N < 2^31.
  const Extended sumsRoundoff = kRoundoff * static_cast<Extended>(scales.points);
  for (int32_t i = 0; i <= n; ++i) {
    const Extended size = Larger(Fabs(SolvedQuotient(a, i, n)), scales.negligible[i]);
    if (sumsRoundoff * errorBound[i] > kTrustedShare * size) return ScreenVerdict::kDoubtful;
  }
  return ScreenVerdict::kSound;
}

}  // namespace qal
