// qal_stat_udr registers the library's 29 functions and the usage report.
#include "udr/routines.h"
#include "udr/usage_procedure.h"

namespace qal::udr {

std::span<const Routine> Routines() noexcept {
  return StatRoutines();
}

std::span<const ProcedureRoutine> Procedures() noexcept {
  static const ProcedureRoutine kProcedures[] = {{"StatUsage", UsageProcedureFactory()}};
  return kProcedures;
}

}  // namespace qal::udr
