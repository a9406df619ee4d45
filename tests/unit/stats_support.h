// Helpers shared by the statistics tests: the 80 bits of an extended value, the rounding to
// what the server receives, and the support that every suite shares.
#ifndef QAL_TESTS_STATS_SUPPORT_H
#define QAL_TESTS_STATS_SUPPORT_H

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "bits.h"
#include "same_bits.h"
#include "test_series.h"

namespace qal::test {

// The 80 bits of an x87 extended value: the 64-bit significand, then sign and exponent.
struct ExtendedBits {
  uint64_t significand;
  uint16_t signAndExponent;
  bool operator==(const ExtendedBits&) const = default;
};

inline ExtendedBits Bits(Extended value) {
#if defined(QAL_EXTENDED_IS_X87)
  ExtendedBits bits;
  std::memcpy(&bits.significand, &value, 8);
  std::memcpy(&bits.signAndExponent, reinterpret_cast<const char*>(&value) + 8, 2);
  return bits;
#else
  return {value.Significand(), value.SignExponent()};
#endif
}

inline std::ostream& operator<<(std::ostream& out, const ExtendedBits& bits) {
  char text[48];
  std::snprintf(text, sizeof text, "%04x:%016llx", bits.signAndExponent,
                static_cast<unsigned long long>(bits.significand));
  return out << text;
}

// What the server receives: an extended result rounded to double.
inline double Returned(Extended value) {
  return static_cast<double>(value);
}

inline constexpr double kLargest = DBL_MAX;  // 1.7976931348623157e308
inline constexpr double kSmallestSubnormal = 4.9406564584124654e-324;

}  // namespace qal::test

#endif
