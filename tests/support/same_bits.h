// Exact comparison of doubles in GoogleTest, as 64-bit patterns: 0.0 and -0.0 differ, and a NaN
// matches only the same NaN. The failure message gives both values in full and their patterns.
#ifndef QAL_TESTS_SUPPORT_SAME_BITS_H
#define QAL_TESTS_SUPPORT_SAME_BITS_H

#include <gtest/gtest.h>

#include "bits.h"

namespace qal::test {

inline testing::AssertionResult SameBits(double actual, double expected) {
  if (Bits(actual) == Bits(expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "got " << Describe(actual) << ", want " << Describe(expected);
}

}  // namespace qal::test

// EXPECT_TRUE(SameBits(...)) for any value that converts to double (an extended result is
// rounded as the server receives it).
#define EXPECT_SAME_DOUBLE(actual, expected) \
  EXPECT_TRUE(::qal::test::SameBits(static_cast<double>(actual), static_cast<double>(expected)))

#endif
