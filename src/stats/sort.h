// In-place ascending sort of a series (once per change) and the median read from it.
#ifndef QAL_STATS_SORT_H
#define QAL_STATS_SORT_H

#include <cstdint>

#include "series/series.h"

namespace qal {

// The ordering of values: 1 for a > b, 0 for a == b (+0 against -0 too), -1 for a < b, and -1
// whenever a or b is NaN.
int CompareItems(const double& a, const double& b) noexcept;

// From this many values on, values without NaN go to the vector sort (when built in). It makes
// one system call per sort (getrandom, for its pivot seed); from 256 values on it is still
// several times faster than std::sort, which sorts the smaller arrays without any.
inline constexpr int32_t kVectorSortMinimum = 256;
// Sorts `count` values that hold no NaN ascending in place.
void SortValuesWithoutNan(double* items, int32_t count) noexcept;
// The vector sort itself, whatever the count (std::sort in a build without it); for measuring.
void VectorSort(double* items, int32_t count) noexcept;

// Sorts the values ascending in place unless the series is marked sorted, marks it, and answers
// the count. NaN values, which no consistent order can place, are gathered at the end.
int32_t SortSeries(StatSeries& series) noexcept;
// Middle value, or the mean of the two middle values formed in extended; 0.0 for no values.
Extended Median(StatSeries& series) noexcept;

}  // namespace qal

#endif
