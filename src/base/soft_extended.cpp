#include "base/soft_extended.h"

#include <cmath>
#include <cstring>

namespace qal {

namespace {

using Wide = unsigned __int128;

constexpr uint16_t kSign = 0x8000;
constexpr uint16_t kMaxExponent = 0x7FFF;
constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
constexpr uint64_t kQuietBit = uint64_t{1} << 62;
// What the x87 answers for an invalid operation: the negative quiet NaN "real indefinite".
constexpr SoftExtended kIndefinite = SoftExtended::FromBits(0xFFFF, 0xC000000000000000);

// A finite nonzero value as sign x significand x 2^(exponent - 63), the significand's highest
// bit set (subnormals normalised).
struct Unpacked {
  bool negative;
  int32_t exponent;
  uint64_t significand;
};

// A zero significand below the top exponent is 0. (With a nonzero exponent it is an unnormal that
// no operation produces; taking it for 0 keeps every later step away from a zero divisor.)
bool IsZero(SoftExtended x) {
  return x.Significand() == 0 && (x.SignExponent() & 0x7FFF) != 0x7FFF;
}
bool IsInfinite(SoftExtended x) {
  return (x.SignExponent() & 0x7FFF) == kMaxExponent && (x.Significand() << 1) == 0;
}
bool IsSpecial(SoftExtended x) {
  return (x.SignExponent() & 0x7FFF) == kMaxExponent;
}
bool IsNegative(SoftExtended x) {
  return (x.SignExponent() & kSign) != 0;
}
uint16_t SignOf(bool negative) {
  return negative ? kSign : 0;
}
bool IsSignalling(SoftExtended x) {
  return x.IsNan() && (x.Significand() & kQuietBit) == 0;
}
SoftExtended Quiet(SoftExtended x) {
  return SoftExtended::FromBits(x.SignExponent(), x.Significand() | kQuietBit);
}
SoftExtended Infinity(bool negative) {
  return SoftExtended::FromBits(SignOf(negative) | kMaxExponent, kIntegerBit);
}
SoftExtended Zero(bool negative) {
  return SoftExtended::FromBits(SignOf(negative), 0);
}

// The NaN an x87 operation on a and b answers when at least one is NaN.
SoftExtended PropagateNan(SoftExtended a, SoftExtended b) {
  if (!b.IsNan()) return Quiet(a);
  if (!a.IsNan()) return Quiet(b);
  const bool aSignalling = IsSignalling(a), bSignalling = IsSignalling(b);
  if (aSignalling != bSignalling) return aSignalling ? b : a;
  const SoftExtended qa = Quiet(a), qb = Quiet(b);
  if (qa.Significand() != qb.Significand()) {
    return qa.Significand() > qb.Significand() ? qa : qb;
  }
  return qa.SignExponent() < qb.SignExponent() ? qa : qb;  // of equal ones, the positive one
}

Unpacked Unpack(SoftExtended x) {
  const int32_t field = x.SignExponent() & 0x7FFF;
  uint64_t significand = x.Significand();
  // A subnormal (or pseudo-subnormal) has the exponent of the smallest normal.
  int32_t exponent = (field == 0 ? 1 : field) - SoftExtended::kBias;
  const int shift = std::countl_zero(significand);
  significand <<= shift;
  exponent -= shift;
  return {IsNegative(x), exponent, significand};
}

int CountLeadingZeros(Wide m) {
  const uint64_t high = static_cast<uint64_t>(m >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<uint64_t>(m));
}

// m >> shift, with every bit shifted out OR'ed into the lowest bit.
Wide ShiftRightSticky(Wide m, int32_t shift) {
  if (shift <= 0) return m;
  if (shift >= 128) return m != 0 ? 1 : 0;
  const Wide lost = m & ((Wide{1} << shift) - 1);
  return (m >> shift) | (lost != 0 ? 1 : 0);
}

// sign x m x 2^scale (m nonzero; its lowest bit may be a sticky bit) rounded to nearest even to
// a significand of `bits` bits in a format with the given exponent bias and largest biased
// exponent. Answers the biased exponent (0 for a subnormal or zero, `maxBiased` for overflow)
// and the significand.
struct Rounded {
  int32_t biased;
  uint64_t significand;
};
Rounded Round(Wide m, int32_t scale, int bits, int32_t bias, int32_t maxBiased) {
  const int shift = CountLeadingZeros(m);
  m <<= shift;
  // The highest bit now weighs 2^exponent.
  int32_t biased = scale + 127 - shift + bias;
  if (biased <= 0) {
    m = ShiftRightSticky(m, 1 - biased);
    biased = 0;
  }
  const int dropped = 128 - bits;
  Wide kept = m >> dropped;
  const Wide rest = m & ((Wide{1} << dropped) - 1);
  const Wide half = Wide{1} << (dropped - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  if (biased == 0) {
    if ((kept >> (bits - 1)) != 0) biased = 1;  // rounded up to the smallest normal
  } else if ((kept >> bits) != 0) {
    kept >>= 1;
    ++biased;
  }
  if (biased >= maxBiased) return {maxBiased, 0};
  return {biased, static_cast<uint64_t>(kept)};
}

SoftExtended RoundToExtended(bool negative, Wide m, int32_t scale) {
  const Rounded r = Round(m, scale, 64, SoftExtended::kBias, kMaxExponent);
  if (r.biased == kMaxExponent) return Infinity(negative);
  return SoftExtended::FromBits(static_cast<uint16_t>(SignOf(negative) | r.biased), r.significand);
}

SoftExtended AddMagnitudes(SoftExtended a, SoftExtended b, bool negateB) {
  const bool bNegative = IsNegative(b) != negateB;
  if (IsZero(a) || IsZero(b)) {
    if (IsZero(a) && IsZero(b)) return Zero(IsNegative(a) && bNegative);
    if (IsZero(b)) return a;
    return SoftExtended::FromBits(SignOf(bNegative) | (b.SignExponent() & 0x7FFF), b.Significand());
  }
  Unpacked x = Unpack(a), y = Unpack(b);
  y.negative = bNegative;
  if (y.exponent > x.exponent || (y.exponent == x.exponent && y.significand > x.significand)) {
    const Unpacked t = x;
    x = y;
    y = t;
  }
  // The larger at bits 126..63, leaving a carry bit above and guard bits below.
  const Wide mx = Wide{x.significand} << 63;
  const Wide my = ShiftRightSticky(Wide{y.significand} << 63, x.exponent - y.exponent);
  const int32_t scale = x.exponent - 126;
  if (x.negative == y.negative) return RoundToExtended(x.negative, mx + my, scale);
  const Wide difference = mx - my;
  if (difference == 0) return Zero(false);
  return RoundToExtended(x.negative, difference, scale);
}

SoftExtended Add(SoftExtended a, SoftExtended b, bool negateB) {
  if (IsSpecial(a) || IsSpecial(b)) {
    if (a.IsNan() || b.IsNan()) return PropagateNan(a, b);
    const bool bNegative = IsNegative(b) != negateB;
    if (IsInfinite(a) && IsInfinite(b)) {
      return IsNegative(a) == bNegative ? a : kIndefinite;
    }
    return IsInfinite(a) ? a : Infinity(bNegative);
  }
  return AddMagnitudes(a, b, negateB);
}

// Integer square root of n (2^126 <= n < 2^128) and the remainder n - root^2.
uint64_t IntegerSqrt(Wide n, Wide* remainder) {
  // A double's estimate, one Newton step, then at most a few corrections.
  double estimate = std::sqrt(static_cast<double>(n));
  Wide s = estimate >= 0x1p64 ? ~uint64_t{0} : static_cast<uint64_t>(estimate);
  s = (s + n / s) >> 1;
  if (s > ~uint64_t{0}) s = ~uint64_t{0};
  while (s * s > n) --s;
  while (s < ~uint64_t{0} && (s + 1) * (s + 1) <= n) ++s;
  *remainder = n - s * s;
  return static_cast<uint64_t>(s);
}

// The 128-bit pattern of a binary128 value, little-endian.
struct Quad {
  uint64_t low, high;
};

}  // namespace

int SoftExtended::Compare(SoftExtended a, SoftExtended b) noexcept {
  if (a.IsNan() || b.IsNan()) return 2;
  if (IsZero(a) && IsZero(b)) return 0;
  const bool aNegative = IsNegative(a), bNegative = IsNegative(b);
  if (aNegative != bNegative) return aNegative ? -1 : 1;
  const uint16_t ea = a.signExponent_ & 0x7FFF, eb = b.signExponent_ & 0x7FFF;
  int magnitude = 0;
  if (ea != eb) {
    magnitude = ea < eb ? -1 : 1;
  } else if (a.significand_ != b.significand_) {
    magnitude = a.significand_ < b.significand_ ? -1 : 1;
  }
  return aNegative ? -magnitude : magnitude;
}

SoftExtended::operator double() const noexcept {
  const uint64_t sign = IsNegative(*this) ? uint64_t{1} << 63 : 0;
  uint64_t bits;
  if (IsNan()) {
    bits = sign | uint64_t{0x7FF} << 52 | uint64_t{1} << 51 |
           ((significand_ >> 11) & ((uint64_t{1} << 52) - 1));
  } else if (IsInfinite(*this)) {
    bits = sign | uint64_t{0x7FF} << 52;
  } else if (IsZero(*this)) {
    bits = sign;
  } else {
    const Unpacked u = Unpack(*this);
    const Rounded r = Round(Wide{u.significand}, u.exponent - 63, 53, 1023, 0x7FF);
    bits = sign | uint64_t(r.biased) << 52 | (r.significand & ((uint64_t{1} << 52) - 1));
  }
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

SoftExtended::operator int64_t() const noexcept {
  constexpr int64_t kIndefiniteInteger = INT64_MIN;
  if (IsSpecial(*this)) return kIndefiniteInteger;
  if (IsZero(*this)) return 0;
  const Unpacked u = Unpack(*this);
  if (u.exponent < 0) return 0;
  if (u.exponent > 62) return kIndefiniteInteger;  // INT64_MIN itself included
  const uint64_t magnitude = u.significand >> (63 - u.exponent);
  return u.negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

SoftExtended operator+(SoftExtended a, SoftExtended b) noexcept {
  return Add(a, b, false);
}
SoftExtended operator-(SoftExtended a, SoftExtended b) noexcept {
  return Add(a, b, true);
}

SoftExtended operator*(SoftExtended a, SoftExtended b) noexcept {
  const bool negative = IsNegative(a) != IsNegative(b);
  if (IsSpecial(a) || IsSpecial(b)) {
    if (a.IsNan() || b.IsNan()) return PropagateNan(a, b);
    if (IsZero(a) || IsZero(b)) return kIndefinite;
    return Infinity(negative);
  }
  if (IsZero(a) || IsZero(b)) return Zero(negative);
  const Unpacked x = Unpack(a), y = Unpack(b);
  return RoundToExtended(negative, Wide{x.significand} * y.significand,
                         x.exponent + y.exponent - 126);
}

SoftExtended operator/(SoftExtended a, SoftExtended b) noexcept {
  const bool negative = IsNegative(a) != IsNegative(b);
  if (IsSpecial(a) || IsSpecial(b)) {
    if (a.IsNan() || b.IsNan()) return PropagateNan(a, b);
    if (IsInfinite(a)) return IsInfinite(b) ? kIndefinite : Infinity(negative);
    return Zero(negative);
  }
  if (IsZero(b)) return IsZero(a) ? kIndefinite : Infinity(negative);
  if (IsZero(a)) return Zero(negative);
  const Unpacked x = Unpack(a), y = Unpack(b);
  // A 64-bit quotient, then 64 more bits of it and whether anything remains.
  const int shift = x.significand >= y.significand ? 63 : 64;
  const Wide numerator = Wide{x.significand} << shift;
  const Wide quotient = numerator / y.significand;
  const Wide remainder = numerator % y.significand;
  const Wide next = (remainder << 64) / y.significand;
  const bool rest = (remainder << 64) % y.significand != 0;
  const Wide m = quotient << 64 | next | (rest ? 1 : 0);
  return RoundToExtended(negative, m, x.exponent - y.exponent - shift - 64);
}

SoftExtended Sqrt(SoftExtended x) noexcept {
  if (x.IsNan()) return PropagateNan(x, x);
  if (IsZero(x)) return x;
  if (IsNegative(x)) return kIndefinite;
  if (IsInfinite(x)) return x;
  const Unpacked u = Unpack(x);
  // u.significand x 2^(exponent - 63) as n x 2^(2 half) with 2^126 <= n < 2^128.
  const int32_t power = u.exponent - 63;
  const int shift = (power & 1) == 0 ? 64 : 63;
  const Wide n = Wide{u.significand} << shift;
  Wide remainder;
  const uint64_t root = IntegerSqrt(n, &remainder);
  // The true root lies in [root, root + 1); it is never halfway, so one bit tells the half and
  // one that it is inexact.
  Wide m = Wide{root} << 64;
  if (remainder != 0) m |= (remainder > root ? Wide{1} << 63 : 0) | 1;
  return RoundToExtended(false, m, (power - shift) / 2 - 64);
}

static SoftExtended RoundToInteger(SoftExtended x, bool towardMinus) {
  if (x.IsNan()) return Quiet(x);
  if (IsSpecial(x) || IsZero(x)) return x;
  const Unpacked u = Unpack(x);
  if (u.exponent >= 63) return x;
  const bool negative = IsNegative(x);
  const bool up = towardMinus && negative;  // away from zero
  if (u.exponent < 0) {
    return up ? SoftExtended::FromBits(kSign | SoftExtended::kBias, kIntegerBit) : Zero(negative);
  }
  const uint64_t fraction = (uint64_t{1} << (63 - u.exponent)) - 1;
  uint64_t significand = u.significand & ~fraction;
  int32_t exponent = u.exponent;
  if (up && (u.significand & fraction) != 0) {
    significand += fraction + 1;
    if (significand == 0) {
      significand = kIntegerBit;
      ++exponent;
    }
  }
  return SoftExtended::FromBits(
      static_cast<uint16_t>(SignOf(negative) | (exponent + SoftExtended::kBias)), significand);
}

SoftExtended Floor(SoftExtended x) noexcept {
  return RoundToInteger(x, true);
}
SoftExtended Trunc(SoftExtended x) noexcept {
  return RoundToInteger(x, false);
}

SoftExtended Ldexp(SoftExtended x, int exponent) noexcept {
  if (x.IsNan()) return Quiet(x);
  if (IsSpecial(x) || IsZero(x)) return x;
  const Unpacked u = Unpack(x);
  // Beyond these the result is 0 or infinity whatever the significand.
  constexpr int kFar = 1 << 16;
  const int32_t by = exponent > kFar ? kFar : exponent < -kFar ? -kFar : exponent;
  return RoundToExtended(u.negative, Wide{u.significand}, u.exponent - 63 + by);
}

SoftExtended Frexp(SoftExtended x, int* exponent) noexcept {
  *exponent = 0;
  if (x.IsNan()) return Quiet(x);
  if (IsSpecial(x) || IsZero(x)) return x;
  const Unpacked u = Unpack(x);
  *exponent = u.exponent + 1;
  return SoftExtended::FromBits(
      static_cast<uint16_t>(SignOf(u.negative) | (SoftExtended::kBias - 1)), u.significand);
}

SoftExtended Fmax(SoftExtended x, SoftExtended y) noexcept {
  if (!x.IsNan() && !y.IsNan()) return y < x ? x : y;
  if (x.IsNan() && y.IsNan()) return x + y;
  const SoftExtended nan = x.IsNan() ? x : y;
  if (IsSignalling(nan)) return x + y;
  return x.IsNan() ? y : x;
}

namespace {

// The platform's power function over exact copies of x and y, rounded once to 64 bits.
#if __LDBL_MANT_DIG__ == 113
// aarch64: long double is IEEE binary128, which holds every extended value exactly.
long double ToQuad(SoftExtended x) {
  Quad q{};
  const uint64_t sign = IsNegative(x) ? uint64_t{1} << 63 : 0;
  if (IsSpecial(x)) {
    q.high = sign | uint64_t{0x7FFF} << 48 | (x.Significand() << 1) >> 16;
    q.low = x.Significand() << 49;
  } else if (!IsZero(x)) {
    const Unpacked u = Unpack(x);
    const uint64_t fraction = u.significand << 1;  // integer bit dropped
    q.high = sign | static_cast<uint64_t>(u.exponent + SoftExtended::kBias) << 48 | fraction >> 16;
    q.low = fraction << 48;
  } else {
    q.high = sign;
  }
  long double value;
  std::memcpy(&value, &q, sizeof value);
  return value;
}

SoftExtended FromQuad(long double value) {
  Quad q;
  std::memcpy(&q, &value, sizeof q);
  const bool negative = (q.high >> 63) != 0;
  const int32_t field = static_cast<int32_t>((q.high >> 48) & 0x7FFF);
  const uint64_t high = q.high & ((uint64_t{1} << 48) - 1);
  if (field == 0x7FFF) {
    const uint64_t significand = kIntegerBit | high << 15 | q.low >> 49;
    return SoftExtended::FromBits(SignOf(negative) | kMaxExponent,
                                  (high | q.low) != 0 ? significand | kQuietBit : kIntegerBit);
  }
  const Wide fraction = Wide{high} << 64 | q.low;
  if (field == 0 && fraction == 0) return Zero(negative);
  const Wide m = field == 0 ? fraction : fraction | Wide{1} << 112;
  return RoundToExtended(negative, m, (field == 0 ? 1 : field) - SoftExtended::kBias - 112);
}

SoftExtended PlatformPow(SoftExtended x, SoftExtended y) {
  const SoftExtended result = FromQuad(powl(ToQuad(x), ToQuad(y)));
  // An invalid power (a negative base, an exponent not an integer) is the x87's indefinite.
  return result.IsNan() ? kIndefinite : result;
}
#elif __LDBL_MANT_DIG__ == 64
// x86 with the software type forced (for testing): the x87's own powl, so that the software
// type gives the x87 build's bits everywhere.
SoftExtended PlatformPow(SoftExtended x, SoftExtended y) {
  long double a = 0, b = 0, r;
  std::memcpy(&a, &x, 10);
  std::memcpy(&b, &y, 10);
  r = powl(a, b);
  uint64_t significand;
  uint16_t signExponent;
  std::memcpy(&significand, &r, 8);
  std::memcpy(&signExponent, reinterpret_cast<const char*>(&r) + 8, 2);
  return SoftExtended::FromBits(signExponent, significand);
}
#else
#error "the software extended type needs a binary128 or x87 long double for its powers"
#endif

}  // namespace

SoftExtended Pow(SoftExtended x, SoftExtended y) noexcept {
  // glibc's order of special cases: a signalling NaN gives a quiet NaN; then y = 0 gives 1 whatever
  // x, a NaN y gives itself (1 for x = 1), a NaN x itself.
  if (IsSignalling(x) || IsSignalling(y)) return x + y;
  if (IsZero(y)) return SoftExtended(1.0);
  if (y.IsNan()) return x == SoftExtended(1.0) ? x : y;
  if (x.IsNan()) return x;
  const int64_t k = static_cast<int64_t>(y);
  if (!IsZero(x) && !IsSpecial(x) && !IsSpecial(y) && k >= -3 && k <= 3 && SoftExtended(k) == y) {
    // The x87 powl's integer path: of 1/x for a negative exponent, the accumulator times x for
    // each set bit of |k| from the lowest, x squared between them, signs kept in x.
    SoftExtended base = k < 0 ? SoftExtended(1.0) / x : x;
    uint64_t bits = static_cast<uint64_t>(k < 0 ? -k : k);
    if ((bits & 1) == 0) base = Fabs(base);
    SoftExtended accumulator(1.0);
    for (;;) {
      if ((bits & 1) != 0) accumulator = Fabs(accumulator) * base;
      bits >>= 1;
      if (bits == 0) break;
      base = Fabs(base) * base;
    }
    return accumulator;
  }
  return PlatformPow(x, y);
}

}  // namespace qal
