#include "fit/givens_fit.h"

#include <cmath>
#include <cstddef>

#include "fit/heap_array.h"

namespace qal {
namespace {

constexpr Extended kRoundoff = 0x1p-64;       // unit roundoff of the 64-bit significand
constexpr Extended kAccurateShare = 0x1p-10;  // estimated error allowed relative to size

Extended Larger(Extended a, Extended b) noexcept {
  return Fmax(a, b);
}

// An upper triangle of rows 0 .. n, row j holding columns j .. width - 1 one after the other:
// R and its inverse take half the room of full rows.
class Triangle {
 public:
  Triangle(int32_t rows, int32_t width) noexcept : rows_(rows), width_(width) {}
  bool Allocate() noexcept { return values_.Allocate(Start(rows_)); }
  // Row j as an array indexed by column - j.
  Extended* Row(int32_t j) noexcept { return values_.data() + Start(j); }
  Extended& At(int32_t j, int32_t column) noexcept { return Row(j)[column - j]; }
  std::size_t Size() const noexcept { return Start(rows_); }
  Extended* data() noexcept { return values_.data(); }

 private:
  std::size_t Start(int32_t j) const noexcept {
    const std::size_t row = static_cast<std::size_t>(j);
    return row * static_cast<std::size_t>(width_) - row * (row - 1) / 2;
  }
  int32_t rows_;
  int32_t width_;
  HeapArray<Extended> values_;
};

}  // namespace

FallbackVerdict FitByGivensRotations(const StatSeries& x, const StatSeries& y, int32_t n,
                                     const Extended* negligible, Extended* coefficients) noexcept {
  const int32_t size = n + 1;
  Triangle r(size, n + 2);  // R with Q^T y as its last column
  Triangle inverse(size, n + 1);
  HeapArray<Extended> point, scaled, magnitude, columnNorm, spread;
  if (!r.Allocate() || !point.Allocate(n + 2) || !scaled.Allocate(size) ||
      !magnitude.Allocate(size) || !columnNorm.Allocate(size) || !inverse.Allocate() ||
      !spread.Allocate(size)) {
    return FallbackVerdict::kOutOfMemory;
  }

  // Centre c and scale 2^e put every x within [-1, 1]: the powers of t stay at most 1, and
  // exactly so, since scaling by a power of two rounds nothing.
  double lowest = x.items[0], highest = x.items[0];
  for (int32_t k = 1; k < x.count; ++k) {
    if (x.items[k] < lowest) lowest = x.items[k];
    if (x.items[k] > highest) highest = x.items[k];
  }
  const double centre = static_cast<double>((static_cast<Extended>(lowest) + highest) * 0.5);
  const Extended c = centre;
  const Extended halfWidth = Larger(highest - c, c - lowest);
  int exponent = 0;
  if (halfWidth != 0.0) Frexp(halfWidth, &exponent);

  // Each point (1, t, ..., t^n | y) is rotated into R row by row; what is left of y is its
  // residual, whose square adds to the residual sum of squares.
  for (std::size_t i = 0; i < r.Size(); ++i) r.data()[i] = 0.0;
  Extended residualSquares = 0.0;
  Extended* v = point.data();
  for (int32_t k = 0; k < x.count; ++k) {
    const Extended t = Ldexp(static_cast<Extended>(x.items[k]) - c, -exponent);
    v[0] = 1.0;
    for (int32_t j = 1; j <= n; ++j) v[j] = v[j - 1] * t;
    v[n + 1] = y.items[k];
    for (int32_t j = 0; j <= n; ++j) {
      if (v[j] == 0.0) continue;
      Extended* row = r.Row(j);
      const Extended a = row[0], b = v[j];
      const Extended hyp = Sqrt(a * a + b * b);
      const Extended cs = a / hyp, sn = b / hyp;
      row[0] = hyp;
      for (int32_t l = j + 1; l <= n + 1; ++l) {
        const Extended rho = row[l - j], nu = v[l];
        row[l - j] = cs * rho + sn * nu;
        v[l] = cs * nu - sn * rho;
      }
    }
    residualSquares = residualSquares + v[n + 1] * v[n + 1];
  }

  // Coefficients of t^i by back substitution, kept for the error estimate.
  Extended* a = coefficients;
  for (int32_t i = n; i >= 0; --i) {
    const Extended* row = r.Row(i);
    Extended s = row[n + 1 - i];
    for (int32_t j = i + 1; j <= n; ++j) s = s - row[j - i] * a[j];
    a[i] = s / row[0];
  }
  for (int32_t i = 0; i <= n; ++i) scaled[i] = a[i];

  // Back to x: undo the scale, then shift the polynomial in (x - c) to one in x by repeated
  // synthetic division. B bounds the sizes of the terms each coefficient is summed from.
  for (int32_t j = 0; j <= n; ++j) {
    a[j] = Ldexp(a[j], -exponent * j);
    magnitude[j] = Fabs(a[j]);
  }
  const Extended shift = Fabs(c);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = n - 1; j >= i; --j) {
      a[j] = a[j] - c * a[j + 1];
      magnitude[j] = magnitude[j] + shift * magnitude[j + 1];
    }
  }

  // Error estimate: the condition number of the column-equilibrated R (Frobenius norm) times
  // roundoff, applied to the solution and to the residual, per column of R; then carried through
  // the scale and the shift like the coefficients, plus the rounding of the shift itself.
  for (int32_t j = 0; j <= n; ++j) {
    Extended s = 0.0;
    for (int32_t i = 0; i <= j; ++i) s = s + r.At(i, j) * r.At(i, j);
    columnNorm[j] = Sqrt(s);
  }
  for (int32_t m = 0; m <= n; ++m) {
    for (int32_t i = m; i >= 0; --i) {
      const Extended* row = r.Row(i);
      Extended s = i == m ? 1.0 : 0.0;
      for (int32_t j = i + 1; j <= m; ++j) s = s - row[j - i] * inverse.At(j, m);
      inverse.At(i, m) = s / row[0];
    }
  }
  Extended frobenius = 0.0, solutionSquares = 0.0;
  for (int32_t i = 0; i <= n; ++i) {
    for (int32_t m = i; m <= n; ++m) {
      const Extended e = columnNorm[i] * inverse.At(i, m);
      frobenius = frobenius + e * e;
    }
    const Extended e = columnNorm[i] * scaled[i];
    solutionSquares = solutionSquares + e * e;
  }
  const Extended rootSize = Sqrt(static_cast<Extended>(size));
  const Extended condition = Sqrt(frobenius) * rootSize;
  const Extended error = (kRoundoff * condition) *
                         (Sqrt(solutionSquares) + (condition * Sqrt(residualSquares)) / rootSize);
  for (int32_t j = 0; j <= n; ++j) spread[j] = Ldexp(error / columnNorm[j], -exponent * j);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = n - 1; j >= i; --j) spread[j] = spread[j] + shift * spread[j + 1];
  }
  const Extended shiftRounding = kRoundoff * static_cast<Extended>(size);
  for (int32_t i = 0; i <= n; ++i) {
    const Extended estimate =
        (spread[i] + shiftRounding * magnitude[i]) / Larger(Fabs(a[i]), negligible[i]);
    if (!(estimate <= kAccurateShare)) return FallbackVerdict::kInaccurate;
  }
  return FallbackVerdict::kAccurate;
}

}  // namespace qal
