// Conversions between the server's time stamps and day values (day number plus the elapsed
// fraction of the day, as a double). The records that time-stamp results come back in belong to
// the boundary (boundary/result_record.h).
#ifndef QAL_SERIES_TIMESTAMP_H
#define QAL_SERIES_TIMESTAMP_H

#include "qal_stat.h"

namespace qal {

// date + time / 10000 / 86400, through the extended reciprocals nearest 1/10000 and 1/86400,
// rounded to double once at the end.
double TimeStampToDays(const StatTimeStamp& stamp) noexcept;
// date = floor(days); time = (days - date) x 10000 x 3600 x 24 in extended, truncated. Both
// fields keep the low 32 bits of their 64-bit truncation; NaN and out-of-range give 0.
StatTimeStamp DaysToTimeStamp(double days) noexcept;

}  // namespace qal

#endif
