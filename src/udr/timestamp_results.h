// The time-stamp results by value. The exported entry points hand back a fresh record for each
// time stamp; the UDR engine takes the value itself in the result message, so these forms
// compute the same value the same way and return it, allocating nothing.
#ifndef QAL_UDR_TIMESTAMP_RESULTS_H
#define QAL_UDR_TIMESTAMP_RESULTS_H

#include <cstdint>

#include "qal_stat.h"

namespace qal::udr {

StatTimeStamp GetItemTimeStamp(const StatHandle* handle, const int32_t* index) noexcept;
StatTimeStamp MeanTimeStamp(const StatHandle* handle) noexcept;
StatTimeStamp MedianTimeStamp(const StatHandle* handle) noexcept;

}  // namespace qal::udr

#endif
