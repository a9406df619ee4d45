// The least-squares fit by its normal equations: the Hankel matrix of power sums, solved in
// extended precision by Gaussian elimination with partial pivoting, then upward elimination.
// Its coefficients are the library's answer wherever the system is well determined; fit.cpp
// decides where they are not.
#ifndef QAL_FIT_NORMAL_EQUATIONS_H
#define QAL_FIT_NORMAL_EQUATIONS_H

#include <cstdint>

#include "series/series.h"

namespace qal {

// The n + 1 rows of the work matrix, each its own block of n + 2 extended values, reached
// through a table of row pointers that pivoting permutes. Released on every path.
class WorkMatrix {
 public:
  explicit WorkMatrix(int32_t degree) noexcept : size_(degree + 1) {}
  ~WorkMatrix() { Free(); }
  WorkMatrix(const WorkMatrix&) = delete;
  WorkMatrix& operator=(const WorkMatrix&) = delete;

  // The row table first, then rows 0 .. n in order; false at the first failure.
  bool Allocate() noexcept;
  // Rows 0 .. n, then the table; also before the end of the scope.
  void Free() noexcept;

  Extended* operator[](int32_t row) noexcept { return rows_[row]; }
  void ExchangeRows(int32_t a, int32_t b) noexcept;

 private:
  int32_t size_;
  int32_t allocated_ = 0;
  Extended** rows_ = nullptr;
};

// Element (i, j) = S_(i+j) for j <= n, element (i, n + 1) = T_i = sum x^i y, each power sum
// computed once.
void FillNormalEquations(WorkMatrix& a, const StatSeries& x, const StatSeries& y,
                         int32_t n) noexcept;

// Forward elimination; false if a pivot magnitude (rounded to double) is below the smallest
// normal double. The rows keep, below the diagonal, the element each elimination factor was
// formed from. With `pivots` not null, pivots[c] is the row exchanged with row c at column c.
bool EliminateForward(WorkMatrix& a, int32_t n, int32_t* pivots) noexcept;

// Upward elimination of the right-hand column; false if a diagonal magnitude is below the
// smallest normal double or NaN. Leaves columns 0 .. n as forward elimination left them.
bool EliminateUpward(WorkMatrix& a, int32_t n) noexcept;

// Coefficient i of the solved system before it is rounded to double.
inline Extended SolvedQuotient(WorkMatrix& a, int32_t i, int32_t n) noexcept {
  return a[i][n + 1] / a[i][i];
}

// The whole fit by the normal equations alone: the coefficients as a new series, or nullptr for
// a negative or too large degree, unequal lengths, two empty series at degree 0, a singular
// system or a failed allocation. FitPolynomial answers this at degree 0, and elsewhere wherever
// these coefficients are sound.
StatSeries* FitByNormalEquations(const StatSeries& x, const StatSeries& y, int32_t degree) noexcept;

}  // namespace qal

#endif
