// Population and sample variance and standard deviation from the cached sum of squares.
#ifndef QAL_STATS_VARIANCE_H
#define QAL_STATS_VARIANCE_H

#include "series/series.h"

namespace qal {

// sumSq/n - mean^2 in extended, cached with the sum of squares. Where that difference keeps
// fewer than 16 of its 53 bits (it has cancelled), the corrected two-pass formula over the
// deviations from the mean answers instead, never below +0.0. 0.0 for no values.
Extended Variance(StatSeries& series) noexcept;
// sqrtl of the variance rounded to double (NaN for a negative variance).
Extended StdDev(StatSeries& series) noexcept;
// Variance x n / (n - 1); 0.0 for fewer than two values.
Extended VarianceSel(StatSeries& series) noexcept;
Extended StdDevSel(StatSeries& series) noexcept;

}  // namespace qal

#endif
