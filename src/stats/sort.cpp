// Sorting and the median.
//
// A series is sorted in two steps: the NaN values, which no consistent order can place, are
// first moved behind all other values; the rest is then sorted under plain `<`, which is a strict
// weak order on doubles without NaN (+0.0 and -0.0 are equivalent). Large arrays go to Highway's
// vectorised quicksort (vqsort, libhwy_contrib), which picks AVX-512, AVX2 or SSE4 code for the
// processor at run time, as integer keys that order like the doubles; small ones to std::sort,
// which is as fast there and makes no system call (vqsort seeds its pivot sampling from getrandom
// on every call). Neither allocates.
//
// With QAL_VECTOR_SORT undefined (a build without Highway) every size goes to std::sort.

#include "stats/sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(QAL_VECTOR_SORT)
#include <hwy/contrib/sort/vqsort.h>
#endif

namespace qal {

int CompareItems(const double& a, const double& b) noexcept {
  if (a > b) return 1;
  if (a == b) return 0;
  return -1;
}

// Moves every NaN behind the other values, keeping the other values' order; answers how many
// values are not NaN. A sort is then handed only values that compare as a strict weak order.
static int32_t GatherNansAtEnd(double* items, int32_t count) noexcept {
  // Skip the leading values that are not NaN, a block of eight at a time: the test of a whole
  // block has no branch inside, so it compiles to vector compares.
  constexpr int32_t kBlock = 8;
  int32_t kept = 0;
  while (count - kept >= kBlock) {
    bool anyNan = false;
    for (int32_t j = 0; j < kBlock; ++j) anyNan |= std::isnan(items[kept + j]);
    if (anyNan) break;
    kept += kBlock;
  }
  for (int32_t k = kept; k < count; ++k) {
    if (!std::isnan(items[k])) {
      if (kept != k) std::swap(items[kept], items[k]);
      ++kept;
    }
  }
  return kept;
}

#if defined(QAL_VECTOR_SORT)
// An order-preserving map of doubles without NaN onto signed 64-bit integers: the bits of a
// positive double read as an integer already order like it; a negative one has every bit but
// the sign flipped. -0.0 maps to -1, just below +0.0. The map is its own inverse, so sorting the
// keys permutes the stored bit patterns exactly; vqsort's floating-point path would not (its
// min/max steps can turn -0.0 into +0.0), and its compares would honour a host's
// denormals-are-zero. Signed keys sort as fast as doubles; unsigned ones are slower on AVX2.
static void FlipNegatives(double* items, size_t count) noexcept {
  for (size_t k = 0; k < count; ++k) {
    int64_t bits;
    std::memcpy(&bits, items + k, sizeof bits);
    bits ^= (bits >> 63) & INT64_MAX;
    std::memcpy(items + k, &bits, sizeof bits);
  }
}
#endif

void VectorSort(double* items, int32_t count) noexcept {
  if (count < 2) return;
#if defined(QAL_VECTOR_SORT)
  const auto n = static_cast<size_t>(count);
  FlipNegatives(items, n);
  // Constructing a Sorter only nulls its buffer pointer: on x86 vqsort works in a buffer on its
  // own stack, so the Sorter holds nothing and concurrent sorts share no state.
  const hwy::Sorter sorter;
  sorter(reinterpret_cast<int64_t*>(items), n, hwy::SortAscending());
  FlipNegatives(items, n);
#else
  std::sort(items, items + count);
#endif
}

void SortValuesWithoutNan(double* items, int32_t count) noexcept {
  if (count >= kVectorSortMinimum) {
    VectorSort(items, count);
  } else if (count > 1) {
    std::sort(items, items + count);
  }
}

int32_t SortSeries(StatSeries& series) noexcept {
  if (series.sorted) return series.count;
  if (series.count > 1)
    SortValuesWithoutNan(series.items, GatherNansAtEnd(series.items, series.count));
  series.sorted = 1;
  return series.count;
}

Extended Median(StatSeries& series) noexcept {
  if (series.count == 0) return 0.0;
  SortSeries(series);
  const int32_t half = series.count / 2;
  if (series.count % 2 != 0) return series.items[half];
  // The sum in extended cannot overflow: two largest doubles give their own value back.
  const Extended sum =
      static_cast<Extended>(series.items[half - 1]) + static_cast<Extended>(series.items[half]);
  return sum * 0.5;
}

}  // namespace qal
