// Whether a series holds enough distinct values to determine a fit of a given degree.
#ifndef QAL_FIT_DISTINCT_VALUES_H
#define QAL_FIT_DISTINCT_VALUES_H

#include <cstdint>

#include "series/series.h"

namespace qal {

// True if the series holds at least `wanted` (>= 1) values no two of which compare equal (+0
// equals -0; a NaN equals nothing, so each NaN counts). False also if its table of at most
// `wanted` values cannot be allocated; nothing stays allocated either way.
bool HasDistinctValues(const StatSeries& series, int32_t wanted) noexcept;

}  // namespace qal

#endif
