// Sorting and the median.
//
// A series is sorted in two steps: the NaN values, which no consistent order can place, are
// first moved behind all other values; the rest is then sorted under plain `<`, which is a strict
// weak order on doubles without NaN (+0.0 and -0.0 are equivalent). Large arrays go to Highway's
// vectorised quicksort (vqsort), compiled here for each instruction set that Highway targets and
// chosen at run time for the processor; small ones to std::sort, which beats the vector sort
// below a few thousand values and makes no system call (vqsort seeds its pivot sampling from
// getrandom on every call). Neither allocates: vqsort keeps its work buffer on the stack on
// every x86 target.
//
// With QAL_VECTOR_SORT undefined (a build without Highway) every size goes to std::sort.

#if defined(QAL_VECTOR_SORT)
// Highway compiles the part between its namespace markers once per instruction set: it includes
// this file again for each target, from foreach_target.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "stats/sort.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
// traits-inl.h before vqsort-inl.h, which uses its orders without including it.
#include <hwy/contrib/sort/traits-inl.h>
#include <hwy/contrib/sort/vqsort-inl.h>

HWY_BEFORE_NAMESPACE();
namespace qal {
namespace HWY_NAMESPACE {

// Ascending vqsort of `count` doubles without NaN.
void VectorSortAscending(double* keys, size_t count) {
  namespace hn = hwy::HWY_NAMESPACE;
  // On targets with fixed-size vectors (every x86 one) Sort works in a buffer on its own stack
  // and ignores the one passed in; scalable vectors would need a real buffer here.
  static_assert(!HWY_HAVE_SCALABLE, "a scalable target needs a caller's work buffer");
  const hn::SortTag<double> tag;
  const hn::detail::SharedTraits<hn::detail::TraitsLane<hn::detail::OrderAscending<double>>> traits;
  hn::Sort(tag, traits, keys, count, static_cast<double*>(nullptr));
}

}  // namespace HWY_NAMESPACE
}  // namespace qal
HWY_AFTER_NAMESPACE();
#endif  // QAL_VECTOR_SORT

#if !defined(QAL_VECTOR_SORT) || HWY_ONCE

#include <algorithm>
#include <cmath>

#include "stats/sort.h"

namespace qal {

#if defined(QAL_VECTOR_SORT)
HWY_EXPORT(VectorSortAscending);
#endif

int CompareItems(const double& a, const double& b) noexcept {
  if (a > b) return 1;
  if (a == b) return 0;
  return -1;
}

// Moves every NaN behind the other values, keeping the other values' order; answers how many
// values are not NaN. A sort is then handed only values that compare as a strict weak order.
static int32_t GatherNansAtEnd(double* items, int32_t count) noexcept {
  int32_t kept = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (!std::isnan(items[k])) {
      if (kept != k) std::swap(items[kept], items[k]);
      ++kept;
    }
  }
  return kept;
}

void VectorSort(double* items, int32_t count) noexcept {
  if (count < 2) return;
#if defined(QAL_VECTOR_SORT)
  HWY_DYNAMIC_DISPATCH(VectorSortAscending)(items, static_cast<size_t>(count));
#else
  std::sort(items, items + count);
#endif
}

void SortOrdered(double* items, int32_t count) noexcept {
  if (count >= kVectorSortMinimum) {
    VectorSort(items, count);
  } else if (count > 1) {
    std::sort(items, items + count);
  }
}

int32_t SortSeries(StatSeries& series) noexcept {
  if (series.sorted) return series.count;
  if (series.count > 1) SortOrdered(series.items, GatherNansAtEnd(series.items, series.count));
  series.sorted = 1;
  return series.count;
}

long double Median(StatSeries& series) noexcept {
  if (series.count == 0) return 0.0L;
  SortSeries(series);
  const int32_t half = series.count / 2;
  if (series.count % 2 != 0) return series.items[half];
  // The sum in extended cannot overflow: two largest doubles give their own value back.
  const long double sum = static_cast<long double>(series.items[half - 1]) +
                          static_cast<long double>(series.items[half]);
  return sum * 0.5L;
}

}  // namespace qal

#endif  // !QAL_VECTOR_SORT || HWY_ONCE
