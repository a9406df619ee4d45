// Moments of any integer order about the mean and about zero, and skewness.
#ifndef QAL_STATS_MOMENTS_H
#define QAL_STATS_MOMENTS_H

#include <cstdint>

#include "series/series.h"

namespace qal {

// Both take the series that the handle named, or nullptr for none: orders 0 and 1 are answered
// before the series is looked at. A zero divisor (no values) answers 0.0.
Extended CentralMoment(StatSeries* series, int32_t order) noexcept;
Extended CommonMoment(StatSeries* series, int32_t order) noexcept;
// Third central moment over the variance to the power 1.5; 0.0 where that power is 0.0.
Extended Skew(StatSeries& series) noexcept;
// Sample skewness; 0.0 for fewer than three values or a sample variance power of 0.0.
Extended SkewSel(StatSeries& series) noexcept;

}  // namespace qal

#endif
