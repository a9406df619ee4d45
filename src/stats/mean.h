// The mean pass: one walk over the values yields mean, minimum and maximum, cached together in
// the series until StatAdd or StatClear; the sum, the extremes and the range read that cache.
#ifndef QAL_STATS_MEAN_H
#define QAL_STATS_MEAN_H

#include "series/series.h"

namespace qal {

// Cached mean; runs the pass when the cache is stale. 0.0 and nothing stored for no values.
double Mean(StatSeries& series) noexcept;
// Mean x count, in extended.
Extended Sum(StatSeries& series) noexcept;
// Extremes from the pass; 0.0 for a series with no values (also after StatClear).
double Minimum(StatSeries& series) noexcept;
double Maximum(StatSeries& series) noexcept;
// Maximum - minimum, in extended.
Extended Range(StatSeries& series) noexcept;

}  // namespace qal

#endif
