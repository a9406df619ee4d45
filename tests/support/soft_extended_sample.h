// The software extended type against the x87 (x86-64 only): operands drawn from every region of
// the format and every operation done both ways, results compared as 80-bit patterns (or as
// the double, integer or truth value they are). The unit test runs a sample of it; the tool
// soft_extended_compare runs millions of pairs per operation.
#ifndef QAL_TESTS_SOFT_EXTENDED_SAMPLE_H
#define QAL_TESTS_SOFT_EXTENDED_SAMPLE_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/soft_extended.h"

namespace qal::test {

static_assert(__LDBL_MANT_DIG__ == 64, "the comparison needs the x87's long double");

inline long double X87(SoftExtended x) {
  long double value = 0;
  const uint64_t significand = x.Significand();
  const uint16_t signExponent = x.SignExponent();
  std::memcpy(&value, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&value) + 8, &signExponent, 2);
  return value;
}

inline SoftExtended Soft(long double value) {
  uint64_t significand;
  uint16_t signExponent;
  std::memcpy(&significand, &value, 8);
  std::memcpy(&signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
  return SoftExtended::FromBits(signExponent, significand);
}

inline bool SameBits(SoftExtended a, SoftExtended b) {
  return a.SignExponent() == b.SignExponent() && a.Significand() == b.Significand();
}

inline uint64_t DoubleBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

inline double DoubleOf(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The x87's truncating store (fisttp), which the software type's conversion copies: INT64_MIN
// for NaN, infinities and values out of range.
inline int64_t X87Truncate(long double x) {
  int64_t result;
  __asm__("fisttpll %0" : "=m"(result) : "t"(x) : "st");
  return result;
}

// xorshift64*, seeded.
class Draws {
 public:
  explicit Draws(uint64_t seed) : state_(seed | 1) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // Any finite or special extended value that the x87 produces itself: normal values with the
  // integer bit, subnormals, zeros, infinities, quiet and signalling NaNs; exponents across the
  // whole range or close to `near`, so that sums cancel and products reach both ends.
  SoftExtended Value(int32_t near) {
    const uint64_t pick = Next();
    const uint16_t sign = (pick & 1) ? 0x8000 : 0;
    uint64_t significand = Next();
    switch ((pick >> 1) % 16) {
      case 0:  // a double (NaNs, infinities, subnormals included), loaded exactly
        return SoftExtended(DoubleOf(Next()));
      case 1: {  // a double of ordinary size
        const double d =
            std::ldexp(static_cast<double>(Next() >> 11), static_cast<int>(Next() % 200) - 150);
        return SoftExtended((pick & 2) ? -d : d);
      }
      case 2:  // a small integer
        return SoftExtended(static_cast<int32_t>(Next() % 2001) - 1000);
      case 3:  // a subnormal
        return SoftExtended::FromBits(sign, significand >> (1 + Next() % 63));
      case 4:  // near overflow or underflow
        return SoftExtended::FromBits(
            sign | static_cast<uint16_t>((pick & 4) ? 0x7FFE - Next() % 80 : 1 + Next() % 80),
            significand | uint64_t{1} << 63);
      case 5: {  // a special value
        switch (Next() % 7) {
          case 0:
            return SoftExtended::FromBits(sign, 0);
          case 1:
            return SoftExtended::FromBits(sign | 0x7FFF, uint64_t{1} << 63);
          case 2:  // quiet NaN
            return SoftExtended::FromBits(sign | 0x7FFF, significand | uint64_t{3} << 62);
          case 3:  // signalling NaN
            return SoftExtended::FromBits(
                sign | 0x7FFF, ((significand & ~(uint64_t{1} << 62)) | 1) | uint64_t{1} << 63);
          case 4:  // real indefinite
            return SoftExtended::FromBits(0xFFFF, uint64_t{3} << 62);
          case 5:  // the largest finite
            return SoftExtended::FromBits(sign | 0x7FFE, ~uint64_t{0});
          default:  // the smallest subnormal
            return SoftExtended::FromBits(sign, 1);
        }
      }
      case 6:  // few significant bits (exact sums and products, ties)
        significand = (significand | uint64_t{1} << 63) & ~((uint64_t{1} << (Next() % 64)) - 1);
        [[fallthrough]];
      default: {  // exponent near `near`, or anywhere
        const int32_t exponent = (pick & 8) ? static_cast<int32_t>(Next() % 0x7FFE) + 1
                                            : near + static_cast<int32_t>(Next() % 140) - 70;
        const int32_t clamped = exponent < 1 ? 1 : exponent > 0x7FFE ? 0x7FFE : exponent;
        return SoftExtended::FromBits(sign | static_cast<uint16_t>(clamped),
                                      significand | uint64_t{1} << 63);
      }
    }
  }
  // A pair: the second near the first in size (often a few ulps away), or independent.
  void Pair(SoftExtended* a, SoftExtended* b) {
    *a = Value(16383);
    const int32_t near = a->SignExponent() & 0x7FFF;
    const uint64_t how = Next() % 4;
    if (how == 0 && !a->IsNan()) {
      const uint64_t delta = Next() % 1024;
      const uint64_t s = a->Significand();
      *b = SoftExtended::FromBits(
          a->SignExponent() ^ ((Next() & 1) ? 0x8000 : 0),
          (s + delta < s) ? s - delta : (s + delta) | (s & uint64_t{1} << 63));
    } else {
      *b = Value(how == 1 ? 16383 : near);
    }
  }

 private:
  uint64_t state_;
};

// One operation done in software and on the x87 over the pair (a, b); true when they agree.
struct Operation {
  const char* name;
  bool (*agree)(SoftExtended a, SoftExtended b);
};

inline bool Agree(SoftExtended soft, long double x87) {
  return SameBits(soft, Soft(x87));
}

// glibc's fmaxl itself: g++ takes fmax for commutative and may swap a direct call's operands,
// which shows where the two are zeros of opposite signs.
inline long double (*volatile libraryFmax)(long double, long double) = fmaxl;

inline const Operation* Operations(int* count) {
  static const Operation kOperations[] = {
      {"add", [](SoftExtended a, SoftExtended b) { return Agree(a + b, X87(a) + X87(b)); }},
      {"subtract", [](SoftExtended a, SoftExtended b) { return Agree(a - b, X87(a) - X87(b)); }},
      {"multiply", [](SoftExtended a, SoftExtended b) { return Agree(a * b, X87(a) * X87(b)); }},
      {"divide", [](SoftExtended a, SoftExtended b) { return Agree(a / b, X87(a) / X87(b)); }},
      {"sqrt", [](SoftExtended a, SoftExtended) { return Agree(Sqrt(a), sqrtl(X87(a))); }},
      {"negate", [](SoftExtended a, SoftExtended) { return Agree(-a, -X87(a)); }},
      {"fabs", [](SoftExtended a, SoftExtended) { return Agree(Fabs(a), fabsl(X87(a))); }},
      {"floor", [](SoftExtended a, SoftExtended) { return Agree(Floor(a), floorl(X87(a))); }},
      {"trunc", [](SoftExtended a, SoftExtended) { return Agree(Trunc(a), truncl(X87(a))); }},
      {"fmax", [](SoftExtended a,
                  SoftExtended b) { return Agree(Fmax(a, b), libraryFmax(X87(a), X87(b))); }},
      {"frexp",
       [](SoftExtended a, SoftExtended) {
         int e1 = 0, e2 = 0;
         const SoftExtended soft = Frexp(a, &e1);
         return Agree(soft, frexpl(X87(a), &e2)) && e1 == e2;
       }},
      {"ldexp",
       [](SoftExtended a, SoftExtended b) {
         const int by = static_cast<int>(b.Significand() % 40000) - 20000;
         return Agree(Ldexp(a, by), ldexpl(X87(a), by));
       }},
      {"pow (|k| <= 3)",
       [](SoftExtended a, SoftExtended b) {
         const int32_t k = static_cast<int32_t>(b.Significand() % 7) - 3;
         return Agree(Pow(a, SoftExtended(k)), powl(X87(a), static_cast<long double>(k)));
       }},
      {"to double",
       [](SoftExtended a, SoftExtended) {
         return DoubleBits(static_cast<double>(a)) == DoubleBits(static_cast<double>(X87(a)));
       }},
      {"from double",
       [](SoftExtended, SoftExtended b) {
         const double d = DoubleOf(b.Significand());
         return Agree(SoftExtended(d), static_cast<long double>(d));
       }},
      {"to int64 (truncated)",
       [](SoftExtended a, SoftExtended) { return static_cast<int64_t>(a) == X87Truncate(X87(a)); }},
      {"from int64",
       [](SoftExtended, SoftExtended b) {
         const uint64_t magnitude = b.Significand() >> (b.SignExponent() % 64);
         const uint64_t pattern = (b.SignExponent() & 0x8000) ? 0 - magnitude : magnitude;
         const int64_t v = static_cast<int64_t>(pattern);
         return Agree(SoftExtended(v), static_cast<long double>(v)) &&
                Agree(SoftExtended(static_cast<int32_t>(v)),
                      static_cast<long double>(static_cast<int32_t>(v)));
       }},
      {"compare",
       [](SoftExtended a, SoftExtended b) {
         const long double x = X87(a), y = X87(b);
         return (a == b) == (x == y) && (a < b) == (x < y) && (a <= b) == (x <= y) &&
                (a > b) == (x > y) && (a >= b) == (x >= y) && (a != b) == (x != y) &&
                IsNan(a) == std::isnan(x);
       }},
  };
  *count = static_cast<int>(sizeof kOperations / sizeof kOperations[0]);
  return kOperations;
}

}  // namespace qal::test

#endif
