// The test-only build of the UDR module, qal_stat_udr_probe: the library's 29 functions, over the
// same handle table, and two functions that only the tests declare, so that they can watch what
// the module holds without widening the 29:
//
//   CREATE FUNCTION QalLiveSeries RETURNS INTEGER
//     EXTERNAL NAME 'qal_stat_udr_probe!QalLiveSeries' ENGINE UDR;   -- series with a handle
//   CREATE FUNCTION QalAttachments RETURNS INTEGER
//     EXTERNAL NAME 'qal_stat_udr_probe!QalAttachments' ENGINE UDR;  -- attachment records alive
#include <array>
#include <cstdint>

#include "boundary/handle_table.h"
#include "udr/attachment.h"
#include "udr/function.h"
#include "udr/routines.h"
#include "udr/usage_procedure.h"

namespace qal::udr {
namespace {

int32_t LiveSeries(SeriesOwner*) noexcept {
  return static_cast<int32_t>(LiveSeriesCount());
}

int32_t Attachments(SeriesOwner*) noexcept {
  return static_cast<int32_t>(Attachment::LiveCount());
}

}  // namespace

std::span<const Routine> Routines() noexcept {
  static const auto kRoutines = [] {
    const std::span<const Routine> stat = StatRoutines();
    std::array<Routine, 31> all{};
    for (size_t i = 0; i < stat.size() && i < all.size(); ++i) all[i] = stat[i];
    all[29] = Routine{"QalLiveSeries", Factory<&LiveSeries>::Instance()};
    all[30] = Routine{"QalAttachments", Factory<&Attachments>::Instance()};
    return all;
  }();
  return kRoutines;
}

std::span<const ProcedureRoutine> Procedures() noexcept {
  static const ProcedureRoutine kProcedures[] = {{"StatUsage", UsageProcedureFactory()}};
  return kProcedures;
}

}  // namespace qal::udr
