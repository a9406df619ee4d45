#include "series/timestamp.h"

#include <cmath>

#include "base/extended.h"

namespace qal {

// The extended values nearest 1/10000 and 1/86400, written as their exact 64-bit significands.
constexpr Extended kTenThousandth = ExtendedConstant(0xD1B71758E219652C, -77);
constexpr Extended kDaySecond = ExtendedConstant(0xC22E450672894AB7, -80);

double TimeStampToDays(const StatTimeStamp& stamp) noexcept {
  const Extended ticks = stamp.time;
  const Extended day = stamp.date;
  const Extended seconds = ticks * kTenThousandth;
  const Extended fraction = seconds * kDaySecond;
  return RoundToDouble(fraction + day);
}

StatTimeStamp DaysToTimeStamp(double days) noexcept {
  StatTimeStamp stamp;
  stamp.date = TruncateToLow32(Floor(static_cast<Extended>(days)));
  // The fraction is taken against the 32-bit day number, not against the floor itself.
  const Extended fraction = static_cast<Extended>(days) - static_cast<Extended>(stamp.date);
  const Extended ticks = ((fraction * 10000.0) * 3600.0) * 24.0;
  stamp.time = static_cast<uint32_t>(TruncateToLow32(ticks));
  return stamp;
}

}  // namespace qal
