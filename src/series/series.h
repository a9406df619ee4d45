// The record behind a handle: a growable array of doubles that it owns, and the cache of
// statistics that the descriptive statistics fill. Knows nothing of handles.
#ifndef QAL_SERIES_SERIES_H
#define QAL_SERIES_SERIES_H

#include <cstdint>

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
  long double variance;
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

// A new empty series with every field zero and an array of `capacity` slots (none for a
// capacity of 0 or less); nullptr if the record or the array cannot be allocated.
StatSeries* CreateSeries(int32_t capacity) noexcept;
// Releases the array, then the record.
void DestroySeries(StatSeries* series) noexcept;
// A new series holding a copy of the values, capacity = count, every flag and cached value 0.
StatSeries* DuplicateSeries(const StatSeries& source) noexcept;

// Appends `value` (growing by doubling when full) and clears the three flags; answers the index
// it was stored at. When the array cannot grow, the series is unchanged and the answer is 0.
int32_t AddValue(StatSeries& series, double value) noexcept;
// items[index] for 0 <= index < count, else 0.0.
double GetValue(const StatSeries& series, int32_t index) noexcept;
// count = 0 and the flags cleared; the array, capacity and cached values stay.
void ClearSeries(StatSeries& series) noexcept;

// Sum of powl(x, exponent) over the values in index order, accumulated in extended.
long double PowerSum(const StatSeries& series, double exponent) noexcept;

}  // namespace qal

#endif
