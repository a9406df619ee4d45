#include "series/timestamp.h"

#include <cmath>

#include "base/extended.h"

namespace qal {

// The extended values nearest 1/10000 and 1/86400, written as their exact 64-bit significands.
constexpr long double kTenThousandth = 0xD1B71758E219652Cp-77L;
constexpr long double kDaySecond = 0xC22E450672894AB7p-80L;

double TimeStampToDays(const StatTimeStamp& stamp) noexcept {
  const long double ticks = stamp.time;
  const long double day = stamp.date;
  const long double seconds = ticks * kTenThousandth;
  const long double fraction = seconds * kDaySecond;
  return RoundToDouble(fraction + day);
}

StatTimeStamp DaysToTimeStamp(double days) noexcept {
  StatTimeStamp stamp;
  stamp.date = TruncateToLow32(std::floor(static_cast<long double>(days)));
  // The fraction is taken against the 32-bit day number, not against the floor itself.
  const long double fraction =
      static_cast<long double>(days) - static_cast<long double>(stamp.date);
  const long double ticks = ((fraction * 10000.0L) * 3600.0L) * 24.0L;
  stamp.time = static_cast<uint32_t>(TruncateToLow32(ticks));
  return stamp;
}

}  // namespace qal
