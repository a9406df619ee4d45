// Test-only UDR module for the host benchmark: one function with StatAdd's signature that does
// nothing, so that the engine's own per-call cost can be told apart from the library's.
//
//   CREATE FUNCTION StatNoop(h INTEGER, v DOUBLE PRECISION) RETURNS INTEGER
//     EXTERNAL NAME 'qal_noop_udr!StatNoop' ENGINE UDR;
#include <cstdint>

#include "udr/function.h"
#include "udr/routines.h"

namespace {

int32_t Noop(const int32_t*, const double*) noexcept {
  return 0;
}

}  // namespace

namespace qal::udr {

std::span<const Routine> Routines() noexcept {
  static const Routine kRoutines[] = {{"StatNoop", Factory<&Noop>::Instance()}};
  return kRoutines;
}

}  // namespace qal::udr
