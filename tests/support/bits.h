/* Doubles as their 64-bit patterns, for tests that assert exact results: 0.0 and -0.0 differ, and
 * a NaN matches only the same NaN. One definition for the C and the C++ suites (in C++ in the
 * namespace qal::test). */
#ifndef QAL_TESTS_BITS_H
#define QAL_TESTS_BITS_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
#include <cstdio>
#include <string>
namespace qal::test {
#endif

static inline uint64_t Bits(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

static inline double FromBits(uint64_t bits) {
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

#ifdef __cplusplus
// The value in full and its pattern, for failure messages.
inline std::string Describe(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (0x%016llx)", value,
                static_cast<unsigned long long>(Bits(value)));
  return text;
}

}  // namespace qal::test
#endif

#endif
