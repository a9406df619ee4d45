// The 29 functions of qal_stat_udr, under the names of the exported entry points. Each one runs
// the exported entry point itself (or, for a time-stamp result, the same computation returned
// by value), so both modules give the same results to the bit.
#include "udr/routines.h"

#include "qal_stat.h"
#include "udr/function.h"
#include "udr/timestamp_results.h"

namespace qal::udr {

namespace {

template <auto Operation>
Routine Make(const char* name) {
  return Routine{name, Factory<Operation>::Instance()};
}

}  // namespace

std::span<const Routine> Routines() noexcept {
  static const Routine kRoutines[] = {
      Make<&StatAdd>("StatAdd"),
      Make<&StatAddTimeStamp>("StatAddTimeStamp"),
      Make<&StatCentralMoment>("StatCentralMoment"),
      Make<&StatClear>("StatClear"),
      Make<&StatCommonMoment>("StatCommonMoment"),
      Make<&StatCount>("StatCount"),
      Make<&StatDuplicate>("StatDuplicate"),
      Make<&StatFree>("StatFree"),
      Make<&StatGetItem>("StatGetItem"),
      Make<&GetItemTimeStamp>("StatGetItemTimeStamp"),
      Make<&StatInit>("StatInit"),
      Make<&StatInitEx>("StatInitEx"),
      Make<&StatLS>("StatLS"),
      Make<&StatMax>("StatMax"),
      Make<&StatMean>("StatMean"),
      Make<&MeanTimeStamp>("StatMeanTimeStamp"),
      Make<&StatMedian>("StatMedian"),
      Make<&MedianTimeStamp>("StatMedianTimeStamp"),
      Make<&StatMin>("StatMin"),
      Make<&StatPoly>("StatPoly"),
      Make<&StatRange>("StatRange"),
      Make<&StatSkew>("StatSkew"),
      Make<&StatSkewSel>("StatSkewSel"),
      Make<&StatSort>("StatSort"),
      Make<&StatStdDev>("StatStdDev"),
      Make<&StatStdDevSel>("StatStdDevSel"),
      Make<&StatSum>("StatSum"),
      Make<&StatVariance>("StatVariance"),
      Make<&StatVarianceSel>("StatVarianceSel"),
  };
  return kRoutines;
}

}  // namespace qal::udr
