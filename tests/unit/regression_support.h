// Helpers for the regression and time-stamp tests: doubles compared as bit patterns, series
// built from a list of values and released at the end of the scope, and exported handles that
// free themselves.
#ifndef QAL_TESTS_REGRESSION_SUPPORT_H
#define QAL_TESTS_REGRESSION_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "double_bits.h"
#include "qal_stat.h"
#include "series/series.h"

namespace qal::test {

// Passes when both doubles have the same 64-bit pattern (so 0.0 and -0.0 differ, and a NaN
// matches only the same NaN).
inline testing::AssertionResult SameBits(double actual, double expected) {
  if (Bits(actual) == Bits(expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "got " << Describe(actual) << ", want " << Describe(expected);
}

struct SeriesDeleter {
  void operator()(StatSeries* series) const { DestroySeries(series); }
};
using SeriesPtr = std::unique_ptr<StatSeries, SeriesDeleter>;

// A series of exactly these values, capacity = count (at least 1), every flag clear.
inline SeriesPtr MakeSeries(const std::vector<double>& values) {
  SeriesPtr series(CreateSeries(values.empty() ? 1 : static_cast<int32_t>(values.size())));
  if (series == nullptr) return series;
  for (double v : values) AddValue(*series, v);
  return series;
}

inline std::vector<double> Values(const StatSeries& series) {
  return std::vector<double>(series.items, series.items + series.count);
}

// A series made through the exported layer, freed with StatFree at the end of the scope.
class Handle {
 public:
  Handle() : handle_(StatInit()) {}
  explicit Handle(const std::vector<double>& values) : handle_(StatInit()) {
    for (double v : values) StatAdd(&handle_, &v);
  }
  explicit Handle(StatHandle adopted) : handle_(adopted) {}
  ~Handle() { StatFree(&handle_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  const StatHandle* get() const { return &handle_; }
  StatHandle value() const { return handle_; }

  std::vector<double> Items() const {
    std::vector<double> items;
    const int32_t count = StatCount(&handle_);
    for (int32_t i = 0; i < count; ++i) items.push_back(StatGetItem(&handle_, &i));
    return items;
  }

 private:
  StatHandle handle_;
};

}  // namespace qal::test

#endif
