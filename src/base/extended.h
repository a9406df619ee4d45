// The extended type of the arithmetic, and helpers that make its rounding rules visible in the
// code.
//
// qal::Extended is the x87 80-bit extended format (64-bit significand). On x86-64 and i686 it is
// g++'s `long double`, the x87's own; elsewhere (aarch64, whose long double is binary128) it is
// SoftExtended, the same format and rounding in software. QAL_SOFT_EXTENDED forces the software
// type on x86 too, for testing it against the x87 and for measuring its cost. Each operation
// rounds to extended on its own (-ffp-contract=off, and the x87 has no fused multiply-add);
// RoundToDouble marks each place where a result is rounded to double on purpose.
#ifndef QAL_BASE_EXTENDED_H
#define QAL_BASE_EXTENDED_H

#include <cmath>
#include <cstdint>

#if (defined(__i386__) || defined(__x86_64__)) && !defined(QAL_SOFT_EXTENDED)
#define QAL_EXTENDED_IS_X87 1
#else
#include "base/soft_extended.h"
#endif

namespace qal {

#if defined(QAL_EXTENDED_IS_X87)
static_assert(sizeof(long double) >= 10 && __LDBL_MANT_DIG__ == 64,
              "long double must be the x87 extended format");

using Extended = long double;

inline Extended Sqrt(Extended x) noexcept {
  return std::sqrt(x);
}
inline Extended Floor(Extended x) noexcept {
  return std::floor(x);
}
inline Extended Trunc(Extended x) noexcept {
  return std::trunc(x);
}
inline Extended Fabs(Extended x) noexcept {
  return std::fabs(x);
}
inline Extended Fmax(Extended x, Extended y) noexcept {
  return std::fmax(x, y);
}
inline Extended Ldexp(Extended x, int exponent) noexcept {
  return std::ldexp(x, exponent);
}
inline Extended Frexp(Extended x, int* exponent) noexcept {
  return std::frexp(x, exponent);
}
inline Extended Pow(Extended x, Extended y) noexcept {
  return std::pow(x, y);
}
inline bool IsNan(Extended x) noexcept {
  return std::isnan(x);
}

// significand x 2^exponent, for constants that a double cannot hold.
constexpr Extended ExtendedConstant(uint64_t significand, int exponent) noexcept {
  Extended value = static_cast<Extended>(significand);
  for (; exponent > 0; --exponent) value *= 2;
  for (; exponent < 0; ++exponent) value /= 2;
  return value;
}
#else
using Extended = SoftExtended;

constexpr Extended ExtendedConstant(uint64_t significand, int exponent) noexcept {
  return SoftExtended::FromParts(significand, exponent);
}
#endif

// A double rounded on purpose must stay rounded: on 32-bit x86 that needs doubles in SSE
// registers (-msse2 -mfpmath=sse), or the x87 would carry their excess precision into the next
// step. x86-64 computes doubles in SSE anyway.
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "32-bit x86 builds need -msse2 -mfpmath=sse: doubles must be SSE values"
#endif

// Rounds an extended result to the nearest double (the store of an x87 register to memory).
inline double RoundToDouble(Extended value) noexcept {
  return static_cast<double>(value);
}

// Truncates toward zero to a signed 64-bit integer and keeps its low 32 bits, read as a signed
// value; NaN, infinities and magnitudes of 2^63 or more give 0.
inline int32_t TruncateToLow32(Extended value) noexcept {
  constexpr Extended kLimit = ExtendedConstant(1, 63);
  if (!(value > -kLimit && value < kLimit)) return 0;  // also false for NaN
  const int64_t whole = static_cast<int64_t>(value);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

// Runs the enclosing computation with the control words the arithmetic is defined under: x87
// precision 64 bits, round to nearest, every exception masked; SSE round to nearest, exceptions
// masked, subnormals kept (no flush-to-zero, no denormals-are-zero); on aarch64 the FPCR's round
// to nearest, no flush-to-zero, NaNs propagated (not the default NaN), no trap enabled, which
// the doubles and the binary128 power of the software type compute under. The caller's control
// words are put back at the end of the scope. A host may have set 53-bit x87 precision or unmasked
// traps; nothing of that reaches the computation. Loads happen only when a word differs, so the
// usual case costs two reads.
class ArithmeticScope {
 public:
  ArithmeticScope() noexcept {
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("fnstcw %0" : "=m"(x87Saved_));
    if (x87Saved_ != kX87Control) {
      const uint16_t wanted = kX87Control;
      __asm__ volatile("fclex\n\tfldcw %0" : : "m"(wanted));
    }
#if defined(__SSE__)
    __asm__ volatile("stmxcsr %0" : "=m"(sseSaved_));
    if ((sseSaved_ & kSseControlMask) != kSseControl) {
      const uint32_t wanted = (sseSaved_ & ~kSseControlMask) | kSseControl;
      __asm__ volatile("ldmxcsr %0" : : "m"(wanted));
    }
#endif
#elif defined(__aarch64__)
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcrSaved_));
    if ((fpcrSaved_ & kFpcrControlMask) != 0) {
      __asm__ volatile("msr fpcr, %0" : : "r"(fpcrSaved_ & ~kFpcrControlMask));
    }
#endif
  }

  ~ArithmeticScope() {
#if defined(__i386__) || defined(__x86_64__)
    // Clear the sticky flags that this computation raised before an unmasked caller sees them.
    if (x87Saved_ != kX87Control) __asm__ volatile("fclex\n\tfldcw %0" : : "m"(x87Saved_));
#if defined(__SSE__)
    if ((sseSaved_ & kSseControlMask) != kSseControl) {
      __asm__ volatile("ldmxcsr %0" : : "m"(sseSaved_));
    }
#endif
#elif defined(__aarch64__)
    if ((fpcrSaved_ & kFpcrControlMask) != 0) __asm__ volatile("msr fpcr, %0" : : "r"(fpcrSaved_));
#endif
  }

  ArithmeticScope(const ArithmeticScope&) = delete;
  ArithmeticScope& operator=(const ArithmeticScope&) = delete;

 private:
  // Precision control 11 (64 bits), rounding 00 (nearest), all six exceptions masked.
  static constexpr uint16_t kX87Control = 0x037F;
  // Flush-to-zero (bit 15), rounding (bits 13-14), exception masks (bits 7-12) and
  // denormals-are-zero (bit 6): masks set, everything else clear.
  static constexpr uint32_t kSseControlMask = 0xFFC0;
  static constexpr uint32_t kSseControl = 0x1F80;
#if defined(__i386__) || defined(__x86_64__)
  uint16_t x87Saved_ = kX87Control;
  uint32_t sseSaved_ = kSseControl;
#elif defined(__aarch64__)
  // Rounding (bits 22-23), flush-to-zero (24), default NaN (25) and the trap enables (8-12, 15):
  // all clear.
  static constexpr uint64_t kFpcrControlMask = 0x03C09F00;
  uint64_t fpcrSaved_ = 0;
#endif
};

}  // namespace qal

#endif
