// Where time-stamp results come from. A Firebird server frees a FREE_IT result with its own
// ib_util_free and refuses records that its ib_util_malloc did not make, so records come from
// the host's ib_util_malloc when the process has loaded it, and from the heap otherwise. A process
// that loads ib_util only after asking for a record gets records from ib_util within 100 ms.
#ifndef QAL_BOUNDARY_RESULT_RECORD_H
#define QAL_BOUNDARY_RESULT_RECORD_H

#include "qal_stat.h"

namespace qal {

// A new record holding day 0 and time 0, or nullptr if it cannot be allocated. Never released
// here: the host owns it.
StatTimeStamp* NewTimeStampRecord() noexcept;

}  // namespace qal

#endif
