// Doubles as their 64-bit patterns, for tests that assert exact results: 0.0 and -0.0 differ,
// and a NaN matches only the same NaN.
#ifndef QAL_TESTS_DOUBLE_BITS_H
#define QAL_TESTS_DOUBLE_BITS_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace qal::test {

inline uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline double FromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The value in full and its pattern, for failure messages.
inline std::string Describe(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (0x%016llx)", value,
                static_cast<unsigned long long>(Bits(value)));
  return text;
}

}  // namespace qal::test

#endif
