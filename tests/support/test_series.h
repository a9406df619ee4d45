// A series record that the test owns, made through the core (or adopted from it, as a fit's
// result) and destroyed with the test; and exported handles that free themselves.
#ifndef QAL_TESTS_SUPPORT_TEST_SERIES_H
#define QAL_TESTS_SUPPORT_TEST_SERIES_H

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "qal_stat.h"
#include "series/series.h"

namespace qal::test {

// The values a series holds, in the order they stand.
inline std::vector<double> Values(const StatSeries& series) {
  return std::vector<double>(series.items, series.items + series.count);
}

class TestSeries {
 public:
  // Empty, of the default capacity; values are added as StatAdd adds them, growing the array.
  TestSeries() : series_(CreateSeries(kDefaultCapacity)) {}
  TestSeries(std::initializer_list<double> values) : TestSeries() {
    for (double value : values) Add(value);
  }
  explicit TestSeries(const std::vector<double>& values) : TestSeries() {
    for (double value : values) Add(value);
  }
  // Takes over a record from the core; nullptr makes an owner of nothing.
  explicit TestSeries(StatSeries* adopted) noexcept : series_(adopted) {}
  TestSeries(TestSeries&& other) noexcept : series_(std::exchange(other.series_, nullptr)) {}
  TestSeries& operator=(TestSeries&& other) noexcept {
    std::swap(series_, other.series_);
    return *this;
  }
  ~TestSeries() { DestroySeries(series_); }

  void Add(double value) { AddValue(*series_, value); }
  StatSeries& operator*() const { return *series_; }
  StatSeries* operator->() const { return series_; }
  StatSeries* get() const { return series_; }
  friend bool operator==(const TestSeries& owner, std::nullptr_t) {
    return owner.series_ == nullptr;
  }
  std::vector<double> Values() const { return test::Values(*series_); }

 private:
  StatSeries* series_;
};

// A series of exactly these values, capacity = count (at least 1), every flag clear.
inline TestSeries MakeSeries(const std::vector<double>& values) {
  TestSeries series(CreateSeries(values.empty() ? 1 : static_cast<int32_t>(values.size())));
  if (series == nullptr) return series;
  for (double v : values) AddValue(*series, v);
  return series;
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
