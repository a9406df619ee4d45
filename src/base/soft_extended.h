// The x87 80-bit extended format in software, for platforms whose long double is something else
// (IEEE binary128 on aarch64): a 64-bit significand with an explicit integer bit and a 15-bit
// exponent, every operation rounded once to nearest even, with the x87's results for NaNs
// (a NaN operand comes back quieted; of two, the quiet one, else the larger significand), for
// invalid operations (the negative quiet NaN "real indefinite"), infinities, subnormals,
// overflow and underflow. Built over unsigned __int128; nothing here depends on the platform's
// floating-point hardware except the one step of Pow that the x87 itself does not round exactly.
#ifndef QAL_BASE_SOFT_EXTENDED_H
#define QAL_BASE_SOFT_EXTENDED_H

#include <bit>
#include <cstdint>

namespace qal {

class SoftExtended {
 public:
  constexpr SoftExtended() noexcept = default;
  // Doubles and integers convert exactly, as an x87 load does (a signalling NaN comes back
  // quieted).
  constexpr SoftExtended(double value) noexcept { *this = FromDouble(value); }      // NOLINT
  constexpr SoftExtended(int32_t value) noexcept { *this = FromInt64(value); }      // NOLINT
  constexpr SoftExtended(int64_t value) noexcept { *this = FromInt64(value); }      // NOLINT
  constexpr SoftExtended(uint32_t value) noexcept { *this = FromParts(value, 0); }  // NOLINT
  constexpr SoftExtended(uint64_t value) noexcept { *this = FromParts(value, 0); }  // NOLINT

  // The value with these fields of the 80-bit format (sign and exponent, then the significand).
  static constexpr SoftExtended FromBits(uint16_t signExponent, uint64_t significand) noexcept {
    SoftExtended e;
    e.signExponent_ = signExponent;
    e.significand_ = significand;
    return e;
  }
  // significand x 2^exponent, exact when the significand's highest bit lands in the normal range.
  static constexpr SoftExtended FromParts(uint64_t significand, int32_t exponent) noexcept {
    if (significand == 0) return SoftExtended();
    const int shift = std::countl_zero(significand);
    return FromBits(static_cast<uint16_t>(exponent + 63 - shift + kBias), significand << shift);
  }
  constexpr uint16_t SignExponent() const noexcept { return signExponent_; }
  constexpr uint64_t Significand() const noexcept { return significand_; }

  // Rounded to nearest double (NaN payloads keep their highest bits).
  explicit operator double() const noexcept;
  // Truncated toward zero; NaN, infinities and values out of range give INT64_MIN, the x87's
  // integer indefinite.
  explicit operator int64_t() const noexcept;

  friend SoftExtended operator+(SoftExtended a, SoftExtended b) noexcept;
  friend SoftExtended operator-(SoftExtended a, SoftExtended b) noexcept;
  friend SoftExtended operator*(SoftExtended a, SoftExtended b) noexcept;
  friend SoftExtended operator/(SoftExtended a, SoftExtended b) noexcept;
  friend constexpr SoftExtended operator-(SoftExtended a) noexcept {
    return FromBits(a.signExponent_ ^ 0x8000, a.significand_);
  }
  SoftExtended& operator+=(SoftExtended b) noexcept { return *this = *this + b; }
  SoftExtended& operator-=(SoftExtended b) noexcept { return *this = *this - b; }
  SoftExtended& operator*=(SoftExtended b) noexcept { return *this = *this * b; }
  SoftExtended& operator/=(SoftExtended b) noexcept { return *this = *this / b; }

  // Comparisons as the x87's: unordered (false) when either is NaN, +0 equal to -0.
  friend bool operator==(SoftExtended a, SoftExtended b) noexcept { return Compare(a, b) == 0; }
  friend bool operator<(SoftExtended a, SoftExtended b) noexcept { return Compare(a, b) == -1; }
  friend bool operator>(SoftExtended a, SoftExtended b) noexcept { return Compare(a, b) == 1; }
  friend bool operator<=(SoftExtended a, SoftExtended b) noexcept {
    const int c = Compare(a, b);
    return c == -1 || c == 0;
  }
  friend bool operator>=(SoftExtended a, SoftExtended b) noexcept {
    const int c = Compare(a, b);
    return c == 1 || c == 0;
  }

  constexpr bool IsNan() const noexcept {
    return (signExponent_ & 0x7FFF) == 0x7FFF && (significand_ << 1) != 0;
  }

  static constexpr int32_t kBias = 16383;

 private:
  static constexpr SoftExtended FromDouble(double value) noexcept {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const uint16_t sign = static_cast<uint16_t>((bits >> 48) & 0x8000);
    const int32_t exponent = static_cast<int32_t>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (exponent == 0x7FF) {
      const uint64_t quiet = fraction == 0 ? 0 : uint64_t{1} << 62;
      return FromBits(sign | 0x7FFF, uint64_t{1} << 63 | quiet | fraction << 11);
    }
    if (exponent == 0) {
      if (fraction == 0) return FromBits(sign, 0);
      SoftExtended e = FromParts(fraction, -1074);
      e.signExponent_ |= sign;
      return e;
    }
    return FromBits(static_cast<uint16_t>(sign | (exponent - 1023 + kBias)),
                    uint64_t{1} << 63 | fraction << 11);
  }
  static constexpr SoftExtended FromInt64(int64_t value) noexcept {
    const uint64_t magnitude =
        value < 0 ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
    SoftExtended e = FromParts(magnitude, 0);
    if (value < 0) e.signExponent_ |= 0x8000;
    return e;
  }
  // -1, 0, 1, or 2 when unordered.
  static int Compare(SoftExtended a, SoftExtended b) noexcept;

  uint64_t significand_ = 0;
  uint16_t signExponent_ = 0;
};

SoftExtended Sqrt(SoftExtended x) noexcept;
SoftExtended Floor(SoftExtended x) noexcept;
SoftExtended Trunc(SoftExtended x) noexcept;
// x x 2^exponent, rounded once.
SoftExtended Ldexp(SoftExtended x, int exponent) noexcept;
// The fraction in [0.5, 1) and the power of two of x; 0, infinities and NaN (quieted) come back
// as they are, with exponent 0.
SoftExtended Frexp(SoftExtended x, int* exponent) noexcept;
// glibc's fmaxl: the larger, the second of two equal ones; a quiet NaN loses to a number.
SoftExtended Fmax(SoftExtended x, SoftExtended y) noexcept;
// glibc's x87 powl: integer exponents of magnitude at most 3 by its multiplications; other
// exponents through the platform's powl rounded once to the 64-bit significand (exact where the
// result is exact, otherwise within an ulp of the x87's).
SoftExtended Pow(SoftExtended x, SoftExtended y) noexcept;
constexpr SoftExtended Fabs(SoftExtended x) noexcept {
  return SoftExtended::FromBits(x.SignExponent() & 0x7FFF, x.Significand());
}
constexpr bool IsNan(SoftExtended x) noexcept {
  return x.IsNan();
}

}  // namespace qal

#endif
