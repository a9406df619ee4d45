// Each form converts its real-valued twin's day value, under the same arithmetic scope as the
// exported entry point, so that both modules answer the same time stamp to the tick.
#include "udr/timestamp_results.h"

#include "base/extended.h"
#include "series/timestamp.h"

namespace qal::udr {

StatTimeStamp GetItemTimeStamp(const StatHandle* handle, const int32_t* index) noexcept {
  ArithmeticScope scope;
  return DaysToTimeStamp(StatGetItem(handle, index));
}

StatTimeStamp MeanTimeStamp(const StatHandle* handle) noexcept {
  ArithmeticScope scope;
  return DaysToTimeStamp(StatMean(handle));
}

StatTimeStamp MedianTimeStamp(const StatHandle* handle) noexcept {
  ArithmeticScope scope;
  return DaysToTimeStamp(StatMedian(handle));
}

}  // namespace qal::udr
