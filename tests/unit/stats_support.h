// Helpers shared by the statistics tests: bit patterns of reals, and a series that the test owns.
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

#include "double_bits.h"
#include "series/series.h"

namespace qal_test {

using qal::test::Bits;
using qal::test::FromBits;

// The 80 bits of an x87 extended value: the 64-bit significand, then sign and exponent.
struct ExtendedBits {
  uint64_t significand;
  uint16_t signAndExponent;
  bool operator==(const ExtendedBits&) const = default;
};

inline ExtendedBits Bits(long double value) {
  ExtendedBits bits;
  std::memcpy(&bits.significand, &value, 8);
  std::memcpy(&bits.signAndExponent, reinterpret_cast<const char*>(&value) + 8, 2);
  return bits;
}

inline std::ostream& operator<<(std::ostream& out, const ExtendedBits& bits) {
  char text[48];
  std::snprintf(text, sizeof text, "%04x:%016llx", bits.signAndExponent,
                static_cast<unsigned long long>(bits.significand));
  return out << text;
}

// What the server receives: an extended result rounded to double.
inline double Returned(long double value) {
  return static_cast<double>(value);
}

inline std::string Show(double value) {
  return qal::test::Describe(value);
}

// Exact comparison of doubles, as bit patterns (tells -0.0 from +0.0, and NaN payloads apart).
#define EXPECT_SAME_DOUBLE(actual, expected)                                         \
  EXPECT_EQ(::qal_test::Bits(static_cast<double>(actual)),                           \
            ::qal_test::Bits(static_cast<double>(expected)))                         \
      << "actual " << ::qal_test::Show(static_cast<double>(actual)) << ", expected " \
      << ::qal_test::Show(static_cast<double>(expected))

inline constexpr double kLargest = DBL_MAX;  // 1.7976931348623157e308
inline constexpr double kSmallestSubnormal = 4.9406564584124654e-324;

// A series created through the core and destroyed with the test.
class TestSeries {
 public:
  TestSeries() : series_(qal::CreateSeries(qal::kDefaultCapacity)) {}
  TestSeries(std::initializer_list<double> values) : TestSeries() {
    for (double value : values) Add(value);
  }
  explicit TestSeries(const std::vector<double>& values) : TestSeries() {
    for (double value : values) Add(value);
  }
  ~TestSeries() { qal::DestroySeries(series_); }
  TestSeries(const TestSeries&) = delete;
  TestSeries& operator=(const TestSeries&) = delete;

  void Add(double value) { qal::AddValue(*series_, value); }
  qal::StatSeries& operator*() { return *series_; }
  qal::StatSeries* operator->() { return series_; }
  qal::StatSeries* get() { return series_; }
  std::vector<double> Values() const {
    return std::vector<double>(series_->items, series_->items + series_->count);
  }

 private:
  qal::StatSeries* series_;
};

}  // namespace qal_test

#endif
