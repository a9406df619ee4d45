#include "fit/fit.h"

#include <cmath>
#include <optional>
#include <utility>

#include "base/extended.h"
#include "base/heap.h"

namespace qal {
namespace {

// Smallest normal double: a pivot magnitude below it counts as zero.
constexpr double kSingularBelow = 0x1p-1022;

// Magnitude of a matrix element as the pivot rules see it: rounded to double first.
double Magnitude(long double element) noexcept {
  return std::fabs(RoundToDouble(element));
}

// The n + 1 rows of the work matrix, each its own block of n + 2 extended values, reached
// through a table of row pointers that pivoting permutes. Released on every path.
class WorkMatrix {
 public:
  explicit WorkMatrix(int32_t degree) noexcept : size_(degree + 1) {}
  ~WorkMatrix() {
    if (rows_ == nullptr) return;
    for (int32_t i = 0; i < allocated_; ++i) Release(rows_[i]);
    Release(rows_);
  }
  WorkMatrix(const WorkMatrix&) = delete;
  WorkMatrix& operator=(const WorkMatrix&) = delete;

  // The row table first, then rows 0 .. n in order; false at the first failure.
  bool Allocate() noexcept {
    const std::optional<std::size_t> tableBytes =
        ArrayBytes(static_cast<std::size_t>(size_), sizeof(long double*));
    const std::optional<std::size_t> rowBytes =
        ArrayBytes(static_cast<std::size_t>(size_) + 1, sizeof(long double));
    if (!tableBytes || !rowBytes) return false;
    rows_ = static_cast<long double**>(qal::Allocate(*tableBytes));
    if (rows_ == nullptr) return false;
    for (; allocated_ < size_; ++allocated_) {
      rows_[allocated_] = static_cast<long double*>(qal::Allocate(*rowBytes));
      if (rows_[allocated_] == nullptr) return false;
    }
    return true;
  }

  long double* operator[](int32_t row) noexcept { return rows_[row]; }
  void ExchangeRows(int32_t a, int32_t b) noexcept { std::swap(rows_[a], rows_[b]); }

 private:
  int32_t size_;
  int32_t allocated_ = 0;
  long double** rows_ = nullptr;
};

// Hankel matrix of power sums: row 0 holds S_0 .. S_n, each further row the previous one shifted
// left by one column plus the next power sum, so each of S_0 .. S_2n is computed once. Column
// n + 1 holds the right-hand sums T_i = sum x^i y.
void FillNormalEquations(WorkMatrix& a, const StatSeries& x, const StatSeries& y,
                         int32_t n) noexcept {
  for (int32_t j = 0; j <= n; ++j) a[0][j] = PowerSum(x, j);
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t j = 0; j < n; ++j) a[i][j] = a[i - 1][j + 1];
    a[i][n] = PowerSum(x, n + i);
  }
  for (int32_t i = 0; i <= n; ++i) {
    const long double exponent = static_cast<double>(i);
    long double sum = 0.0L;
    for (int32_t k = 0; k < x.count; ++k) {
      sum += std::pow(static_cast<long double>(x.items[k]), exponent) *
             static_cast<long double>(y.items[k]);
    }
    a[i][n + 1] = sum;
  }
}

// Gaussian elimination with partial pivoting; false if a pivot magnitude is below the smallest
// normal double. Ties keep the earlier row, and a NaN on either side moves the choice on.
bool EliminateForward(WorkMatrix& a, int32_t n) noexcept {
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
    if (largest < kSingularBelow) return false;  // a NaN magnitude passes this test
    const long double* pivotRow = a[c];
    for (int32_t i = c + 1; i <= n; ++i) {
      long double* row = a[i];
      const long double factor = -row[c] / pivotRow[c];
      for (int32_t j = c + 1; j <= n + 1; ++j) row[j] = row[j] + factor * pivotRow[j];
    }
  }
  return true;
}

// Upward elimination from column n to 1; false if a diagonal magnitude is below the smallest
// normal double or NaN. Only the right-hand column is updated: the other updated elements lie
// between the pivot column and column n + 1, where nothing reads them again, so the coefficients
// come out bit for bit as with full row updates.
bool EliminateUpward(WorkMatrix& a, int32_t n) noexcept {
  for (int32_t c = n; c >= 1; --c) {
    if (!(Magnitude(a[c][c]) >= kSingularBelow)) return false;
    const long double* pivotRow = a[c];
    for (int32_t i = c - 1; i >= 0; --i) {
      long double* row = a[i];
      const long double factor = -row[c] / pivotRow[c];
      row[n + 1] = row[n + 1] + factor * pivotRow[n + 1];
    }
  }
  return true;
}

}  // namespace

StatSeries* FitPolynomial(const StatSeries& x, const StatSeries& y, int32_t degree) noexcept {
  if (degree < 0 || degree > kMaxFitDegree || x.count != y.count) return nullptr;
  // At degree 0 the one equation of two empty series reads 0 * c = 0: no solution is made.
  if (degree == 0 && x.count == 0) return nullptr;
  const int32_t n = degree;
  WorkMatrix a(n);
  if (!a.Allocate()) return nullptr;
  FillNormalEquations(a, x, y, n);
  if (!EliminateForward(a, n) || !EliminateUpward(a, n)) return nullptr;
  StatSeries* result = CreateSeries(n + 1);
  if (result == nullptr) return nullptr;
  for (int32_t i = 0; i <= n; ++i) result->items[i] = RoundToDouble(a[i][n + 1] / a[i][i]);
  result->count = n + 1;
  return result;
}

}  // namespace qal
