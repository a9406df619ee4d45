// The 29 functions of qal_stat_udr, under the names of the exported entry points, from their
// registry (qal_stat_entry_points.h). Each one runs the exported entry point itself (or, for a
// time-stamp result, the same computation returned by value), so both modules give the same
// results to the bit.
#include "udr/routines.h"

#include "qal_stat.h"
#include "qal_stat_entry_points.h"
#include "udr/function.h"
#include "udr/timestamp_results.h"

namespace qal::udr {

namespace {

template <auto Operation>
Routine Make(const char* name) {
  return Routine{name, Factory<Operation>::Instance()};
}

// What a routine runs: the entry point itself, except that a time-stamp result comes back by
// value.
template <auto EntryPoint>
constexpr auto kOperation = EntryPoint;
template <>
constexpr auto kOperation<&StatGetItemTimeStamp> = &GetItemTimeStamp;
template <>
constexpr auto kOperation<&StatMeanTimeStamp> = &MeanTimeStamp;
template <>
constexpr auto kOperation<&StatMedianTimeStamp> = &MedianTimeStamp;

}  // namespace

std::span<const Routine> Routines() noexcept {
  static const Routine kRoutines[] = {
#define QAL_UDR_ROUTINE(name, result, arguments) Make<kOperation<&name>>(#name),
      QAL_STAT_ENTRY_POINTS(QAL_UDR_ROUTINE)
#undef QAL_UDR_ROUTINE
  };
  return kRoutines;
}

}  // namespace qal::udr
