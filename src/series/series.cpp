#include "series/series.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "base/heap.h"

namespace qal {

namespace {

void StoreCount(StatSeries& series, int32_t count) noexcept {
  std::atomic_ref<int32_t>(series.count).store(count, std::memory_order_relaxed);
}

}  // namespace

StatSeries* CreateSeries(int32_t capacity, ByteBudget* budget) noexcept {
  if (budget == nullptr) budget = &ProcessBudget();
  const uint64_t charge = SeriesBytes(capacity);
  if (!budget->Charge(charge)) return nullptr;
  auto* series = static_cast<StatSeries*>(Allocate(sizeof(StatSeries)));
  if (series == nullptr) {
    budget->Refund(charge);
    return nullptr;
  }
  std::memset(static_cast<void*>(series), 0, sizeof(StatSeries));
  series->capacity = capacity;
  series->budget = budget;
  if (capacity > 0) {
    const std::optional<std::size_t> bytes =
        ArrayBytes(static_cast<std::size_t>(capacity), sizeof(double));
    series->items = bytes ? static_cast<double*>(Allocate(*bytes)) : nullptr;
    if (series->items == nullptr) {
      Release(series);
      budget->Refund(charge);
      return nullptr;
    }
  }
  return series;
}

void DestroySeries(StatSeries* series) noexcept {
  if (series == nullptr) return;
  ByteBudget* budget = series->budget;
  const uint64_t charge = SeriesBytes(series->capacity);
  Release(series->items);
  Release(series);
  // A record that CreateSeries did not make (a test's own) has no budget.
  if (budget != nullptr) budget->Refund(charge);
}

bool MoveSeriesInto(StatSeries& series, ByteBudget& inner) noexcept {
  if (series.budget == &inner) return true;
  if (inner.parent() != series.budget || !inner.ChargeHere(SeriesBytes(series.capacity)))
    return false;
  series.budget = &inner;
  return true;
}

StatSeries* DuplicateSeries(const StatSeries& source, ByteBudget* budget) noexcept {
  StatSeries* copy = CreateSeries(source.count, budget);
  if (copy == nullptr) return nullptr;
  if (source.count > 0) {
    std::memcpy(copy->items, source.items, static_cast<std::size_t>(source.count) * sizeof(double));
  }
  copy->count = source.count;
  return copy;
}

// Doubles the array (a series without slots gets one); false, with nothing changed, when the
// new capacity does not fit 32 bits, its size in bytes does not fit size_t (a 32-bit build
// reaches that at 2^29 slots), the budget has no room for the new slots or they cannot be
// allocated. The size asked for is never 0.
static bool Grow(StatSeries& series) noexcept {
  int32_t capacity = 1;
  if (series.capacity > 0) {
    if (series.capacity > INT32_MAX / 2) return false;
    capacity = series.capacity * 2;
  }
  const std::optional<std::size_t> bytes =
      ArrayBytes(static_cast<std::size_t>(capacity), sizeof(double));
  if (!bytes) return false;
  const uint64_t more = SeriesBytes(capacity) - SeriesBytes(series.capacity);
  if (series.budget != nullptr && !series.budget->Charge(more)) return false;
  void* items = Reallocate(series.items, *bytes);
  if (items == nullptr) {
    if (series.budget != nullptr) series.budget->Refund(more);
    return false;
  }
  series.items = static_cast<double*>(items);
  series.capacity = capacity;
  return true;
}

int32_t AddValue(StatSeries& series, double value) noexcept {
  if (series.count >= series.capacity && !Grow(series)) return 0;
  const int32_t index = series.count;
  series.items[index] = value;
  series.sorted = 0;
  series.meanValid = 0;
  series.sumSqValid = 0;
  StoreCount(series, index + 1);
  return index;
}

double GetValue(const StatSeries& series, int32_t index) noexcept {
  if (index < 0 || index >= series.count) return 0.0;
  return series.items[index];
}

void ClearSeries(StatSeries& series) noexcept {
  StoreCount(series, 0);
  series.sorted = 0;
  series.meanValid = 0;
  series.sumSqValid = 0;
}

Extended PowerSum(const StatSeries& series, double exponent) noexcept {
  const Extended p = exponent;
  Extended sum = 0.0;
  for (int32_t k = 0; k < series.count; ++k) sum += Pow(static_cast<Extended>(series.items[k]), p);
  return sum;
}

}  // namespace qal
