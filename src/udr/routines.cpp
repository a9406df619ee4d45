// The 29 functions of qal_stat_udr, under the names of the exported entry points, from their
// registry (qal_stat_entry_points.h). Each one runs the operation that its exported entry point
// runs (a time-stamp result returned by value), made for the caller's attachment, so both
// modules give the same results to the bit.
#include "udr/routines.h"

#include "boundary/calls.h"
#include "qal_stat_entry_points.h"
#include "udr/function.h"

namespace qal::udr {

namespace {

template <auto Operation>
Routine Make(const char* name) {
  return Routine{name, Factory<Operation>::Instance()};
}

}  // namespace

std::span<const Routine> StatRoutines() noexcept {
  static const Routine kRoutines[] = {
#define QAL_UDR_ROUTINE(name, result, arguments) Make<&calls::name>(#name),
      QAL_STAT_ENTRY_POINTS(QAL_UDR_ROUTINE)
#undef QAL_UDR_ROUTINE
  };
  return kRoutines;
}

}  // namespace qal::udr
