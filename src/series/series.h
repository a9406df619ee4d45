// The record behind a handle: a growable array of doubles that it owns, and the cache of
// statistics that the descriptive statistics fill. Knows nothing of handles.
//
// Every byte a series holds (its record and every slot of its array, used or not) is charged to
// the budget it was made for before the heap is asked for it, and given back when the series
// shrinks or is destroyed: a creation or growth that its budget has no room for fails as a
// failed allocation does.
#ifndef QAL_SERIES_SERIES_H
#define QAL_SERIES_SERIES_H

#include <atomic>
#include <cstdint>

#include "base/byte_budget.h"
#include "base/extended.h"

namespace qal {

struct StatSeries {
  int32_t count;       // values stored, in items[0] .. items[count - 1]
  int32_t capacity;    // slots in items
  int32_t sorted;      // 1: items are in ascending order
  int32_t meanValid;   // 1: mean, minimum and maximum describe the values now stored
  int32_t sumSqValid;  // 1: sumSq and variance describe the values now stored
  double mean;
  double minimum;
  double maximum;
  double sumSq;
  double* items;
  // The population variance, kept in extended because it is passed on unrounded.
  Extended variance;
  // Whom the bytes are charged to (never nullptr once made).
  ByteBudget* budget;
};

// Capacity of a series made by StatInit.
inline constexpr int32_t kDefaultCapacity = 32;
// The most values a capacity asked for from SQL reserves up front. The caller's capacity is a
// hint: a series grows by doubling past it as values arrive, so memory follows the values
// actually stored, and no caller can take the address space with a few creations.
inline constexpr int32_t kLargestReservation = 65536;

// The capacity to reserve for a caller who asked for `requested`.
inline constexpr int32_t ReservedCapacity(int32_t requested) noexcept {
  return requested < kLargestReservation ? requested : kLargestReservation;
}

// The bytes a series of `capacity` slots holds: its record and its array.
inline constexpr uint64_t SeriesBytes(int32_t capacity) noexcept {
  return sizeof(StatSeries) + (capacity > 0 ? uint64_t(capacity) * sizeof(double) : 0);
}

// A new empty series with every field zero and an array of `capacity` slots (none for a
// capacity of 0 or less), charged to `budget` (nullptr: the process's); nullptr if the budget
// has no room or the record or the array cannot be allocated.
StatSeries* CreateSeries(int32_t capacity, ByteBudget* budget = nullptr) noexcept;
// Releases the array, then the record, and gives their bytes back to the budget.
void DestroySeries(StatSeries* series) noexcept;
// A new series holding a copy of the values, capacity = count, every flag and cached value 0.
StatSeries* DuplicateSeries(const StatSeries& source, ByteBudget* budget = nullptr) noexcept;
// Charges a series made for the budget that encloses `inner` to `inner` too (a fit's result,
// made for the process, that a user takes); false, with nothing changed, if `inner` has no room.
bool MoveSeriesInto(StatSeries& series, ByteBudget& inner) noexcept;

// Appends `value` (growing by doubling when full) and clears the three flags; answers the index
// it was stored at. When the array cannot grow, the series is unchanged and the answer is 0.
int32_t AddValue(StatSeries& series, double value) noexcept;
// items[index] for 0 <= index < count, else 0.0.
double GetValue(const StatSeries& series, int32_t index) noexcept;
// count = 0 and the flags cleared; the array, capacity and cached values stay.
void ClearSeries(StatSeries& series) noexcept;
// The number of values, for a reader that does not hold the series (the usage report): the
// count is stored atomically, so such a reader sees it whole while calls add and clear.
inline int32_t ValueCountSeenFromAfar(const StatSeries& series) noexcept {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(series.count))
      .load(std::memory_order_relaxed);
}

// Sum of powl(x, exponent) over the values in index order, accumulated in extended.
Extended PowerSum(const StatSeries& series, double exponent) noexcept;

}  // namespace qal

#endif
