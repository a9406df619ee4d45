#include "fit/fit.h"

#include <cmath>

#include "base/extended.h"
#include "fit/distinct_values.h"
#include "fit/fit_screen.h"
#include "fit/givens_fit.h"
#include "fit/heap_array.h"
#include "fit/normal_equations.h"

namespace qal {
namespace {

// How closely the fallback must reproduce the normal equations' coefficients for those to stand.
constexpr Extended kAgreementShare = 0x1p-30;

StatSeries* SeriesOf(const double* coefficients, int32_t n) noexcept {
  StatSeries* result = CreateSeries(n + 1);
  if (result == nullptr) return nullptr;
  for (int32_t i = 0; i <= n; ++i) result->items[i] = coefficients[i];
  result->count = n + 1;
  return result;
}

bool Agree(const double* literal, const Extended* fallback, const Extended* negligible,
           int32_t n) noexcept {
  for (int32_t i = 0; i <= n; ++i) {
    const Extended size = Fmax(Fabs(fallback[i]), negligible[i]);
    if (!(Fabs(literal[i] - fallback[i]) <= kAgreementShare * size)) return false;
  }
  return true;
}

}  // namespace

StatSeries* FitPolynomial(const StatSeries& x, const StatSeries& y, int32_t degree) noexcept {
  if (degree < 0 || degree > kMaxFitDegree || x.count != y.count) return nullptr;
  if (degree == 0) return FitByNormalEquations(x, y, 0);
  const int32_t n = degree;
  // Fewer distinct x than coefficients leave the fit undetermined, whatever the elimination
  // makes of the rounding errors in a singular system.
  if (!HasDistinctValues(x, n + 1)) return nullptr;

  HeapArray<Extended> negligible;
  HeapArray<double> literal;
  bool solved = false;
  {
    WorkMatrix a(n);
    HeapArray<Extended> sumMagnitudes;
    HeapArray<int32_t> pivots;
    if (!a.Allocate() || !sumMagnitudes.Allocate(2 * n + 1) || !negligible.Allocate(n + 1) ||
        !pivots.Allocate(n) || !literal.Allocate(n + 1)) {
      return nullptr;
    }
    FillNormalEquations(a, x, y, n);
    FitScales scales;
    scales.sumMagnitudes = sumMagnitudes.data();
    scales.negligible = negligible.data();
    MeasureFitScales(a, y, n, scales);
    solved = EliminateForward(a, n, pivots.data()) && EliminateUpward(a, n);
    if (solved) {
      for (int32_t i = 0; i <= n; ++i) literal[i] = RoundToDouble(SolvedQuotient(a, i, n));
      switch (ScreenNormalEquations(a, pivots.data(), scales, n)) {
        case ScreenVerdict::kSound:
          return SeriesOf(literal.data(), n);
        case ScreenVerdict::kOutOfMemory:
          return nullptr;
        case ScreenVerdict::kDoubtful:
          break;
      }
    }
  }  // the work matrix goes back before the fallback takes its own

  HeapArray<Extended> fallback;
  if (!fallback.Allocate(n + 1)) return nullptr;
  const FallbackVerdict verdict = FitByGivensRotations(x, y, n, negligible.data(), fallback.data());
  if (verdict == FallbackVerdict::kOutOfMemory) return nullptr;
  // Where both agree, the normal equations' own bits stand: the screen only raised a doubt.
  if (solved && Agree(literal.data(), fallback.data(), negligible.data(), n)) {
    return SeriesOf(literal.data(), n);
  }
  if (verdict != FallbackVerdict::kAccurate) return nullptr;
  for (int32_t i = 0; i <= n; ++i) literal[i] = RoundToDouble(fallback[i]);
  return SeriesOf(literal.data(), n);
}

}  // namespace qal
