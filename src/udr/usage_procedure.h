// StatUsage, the module's one selectable procedure: what the module holds, a row per user (its
// attachments, live series, values, bytes and budgets) and a row for the whole process (user
// NULL). A caller sees its own user's row; SYSDBA, or a caller whose attachment has the role
// RDB$ADMIN in use, sees every row and the process's. sql/qal_stat_udr.sql declares it:
//
//   CREATE PROCEDURE StatUsage RETURNS (USER_NAME VARCHAR(63) CHARACTER SET UTF8,
//     ATTACHMENTS INTEGER, LIVE_SERIES INTEGER, VALUES_HELD BIGINT, BYTES_HELD BIGINT,
//     BYTES_RESERVED BIGINT, SERIES_BUDGET INTEGER, BYTES_BUDGET BIGINT)
//     EXTERNAL NAME 'qal_stat_udr!StatUsage' ENGINE UDR;
#ifndef QAL_UDR_USAGE_PROCEDURE_H
#define QAL_UDR_USAGE_PROCEDURE_H

#include <firebird/Interface.h>

namespace qal::udr {

// The procedure's factory, which lives as long as the module.
Firebird::IUdrProcedureFactory* UsageProcedureFactory() noexcept;

}  // namespace qal::udr

#endif
