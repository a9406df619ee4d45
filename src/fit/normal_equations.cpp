#include "fit/normal_equations.h"

#include <cmath>
#include <optional>
#include <utility>

#include "base/extended.h"
#include "base/heap.h"
#include "fit/fit.h"

namespace qal {
namespace {

// Smallest normal double: a pivot magnitude below it counts as zero.
constexpr double kSingularBelow = 0x1p-1022;

// Magnitude of a matrix element as the pivot rules see it: rounded to double first.
double Magnitude(Extended element) noexcept {
  return std::fabs(RoundToDouble(element));
}

}  // namespace

bool WorkMatrix::Allocate() noexcept {
  const std::optional<std::size_t> tableBytes =
      ArrayBytes(static_cast<std::size_t>(size_), sizeof(Extended*));
  const std::optional<std::size_t> rowBytes =
      ArrayBytes(static_cast<std::size_t>(size_) + 1, sizeof(Extended));
  if (!tableBytes || !rowBytes) return false;
  rows_ = static_cast<Extended**>(qal::Allocate(*tableBytes));
  if (rows_ == nullptr) return false;
  for (; allocated_ < size_; ++allocated_) {
    rows_[allocated_] = static_cast<Extended*>(qal::Allocate(*rowBytes));
    if (rows_[allocated_] == nullptr) return false;
  }
  return true;
}

void WorkMatrix::Free() noexcept {
  if (rows_ == nullptr) return;
  for (int32_t i = 0; i < allocated_; ++i) Release(rows_[i]);
  Release(rows_);
  rows_ = nullptr;
  allocated_ = 0;
}

void WorkMatrix::ExchangeRows(int32_t a, int32_t b) noexcept {
  std::swap(rows_[a], rows_[b]);
}

// Row 0 holds S_0 .. S_n, each further row the previous one shifted left by one column plus the
// next power sum, so each of S_0 .. S_2n is computed once.
void FillNormalEquations(WorkMatrix& a, const StatSeries& x, const StatSeries& y,
                         int32_t n) noexcept {
  for (int32_t j = 0; j <= n; ++j) a[0][j] = PowerSum(x, j);
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t j = 0; j < n; ++j) a[i][j] = a[i - 1][j + 1];
    a[i][n] = PowerSum(x, n + i);
  }
  for (int32_t i = 0; i <= n; ++i) {
    const Extended exponent = static_cast<double>(i);
    Extended sum = 0.0;
    for (int32_t k = 0; k < x.count; ++k) {
      sum += Pow(static_cast<Extended>(x.items[k]), exponent) * static_cast<Extended>(y.items[k]);
    }
    a[i][n + 1] = sum;
  }
}

// Ties keep the earlier row, and a NaN on either side moves the choice on.
bool EliminateForward(WorkMatrix& a, int32_t n, int32_t* pivots) noexcept {
  for (int32_t c = 0; c < n; ++c) {
    double largest = Magnitude(a[c][c]);
    int32_t pivot = c;
    for (int32_t i = c + 1; i <= n; ++i) {
      const double magnitude = Magnitude(a[i][c]);
      if (!(largest >= magnitude)) {
        largest = magnitude;
        pivot = i;
      }
    }
    a.ExchangeRows(pivot, c);
    if (pivots != nullptr) pivots[c] = pivot;
    if (largest < kSingularBelow) return false;  // a NaN magnitude passes this test
    const Extended* pivotRow = a[c];
    for (int32_t i = c + 1; i <= n; ++i) {
      Extended* row = a[i];
      const Extended factor = -row[c] / pivotRow[c];
      for (int32_t j = c + 1; j <= n + 1; ++j) row[j] = row[j] + factor * pivotRow[j];
    }
  }
  return true;
}

// Only the right-hand column is updated: the other updated elements would lie between the pivot
// column and column n + 1, where nothing reads them again, so the coefficients come out bit for
// bit as with full row updates, and the eliminated matrix stays for the accuracy screen.
bool EliminateUpward(WorkMatrix& a, int32_t n) noexcept {
  for (int32_t c = n; c >= 1; --c) {
    if (!(Magnitude(a[c][c]) >= kSingularBelow)) return false;
    const Extended* pivotRow = a[c];
    for (int32_t i = c - 1; i >= 0; --i) {
      Extended* row = a[i];
      const Extended factor = -row[c] / pivotRow[c];
      row[n + 1] = row[n + 1] + factor * pivotRow[n + 1];
    }
  }
  return true;
}

StatSeries* FitByNormalEquations(const StatSeries& x, const StatSeries& y,
                                 int32_t degree) noexcept {
  if (degree < 0 || degree > kMaxFitDegree || x.count != y.count) return nullptr;
  // At degree 0 the one equation of two empty series reads 0 * c = 0: no solution is made.
  if (degree == 0 && x.count == 0) return nullptr;
  const int32_t n = degree;
  WorkMatrix a(n);
  if (!a.Allocate()) return nullptr;
  FillNormalEquations(a, x, y, n);
  if (!EliminateForward(a, n, nullptr) || !EliminateUpward(a, n)) return nullptr;
  StatSeries* result = CreateSeries(n + 1);
  if (result == nullptr) return nullptr;
  for (int32_t i = 0; i <= n; ++i) result->items[i] = RoundToDouble(SolvedQuotient(a, i, n));
  result->count = n + 1;
  return result;
}

}  // namespace qal
