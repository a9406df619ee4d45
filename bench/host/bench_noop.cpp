// Test-only module for the host benchmark, never installed: one function with StatAdd's
// signature that does nothing, offered both ways the server calls external code, so that the
// server's own per-call cost can be told apart from the library's.
//
//   DECLARE EXTERNAL FUNCTION StatNoop INTEGER NULL, DOUBLE PRECISION NULL
//     RETURNS INTEGER BY VALUE ENTRY_POINT '_StatNoop' MODULE_NAME 'qal_bench_noop';
//   CREATE FUNCTION StatNoop(h INTEGER, v DOUBLE PRECISION) RETURNS INTEGER
//     EXTERNAL NAME 'qal_bench_noop!StatNoop' ENGINE UDR;
#include <cstdint>

#include "udr/function.h"
#include "udr/routines.h"

namespace {

int32_t Noop(const int32_t*, const double*) noexcept {
  return 0;
}

// The UDR form, which receives the caller's owner as every function of the module does.
int32_t NoopFor(qal::SeriesOwner*, const int32_t*, const double*) noexcept {
  return 0;
}

}  // namespace

// The legacy external function: arguments by address, result by value.
extern "C" __attribute__((visibility("default"))) int32_t StatNoop(
    const int32_t* handle, const double* value) __asm__("_StatNoop");
extern "C" int32_t StatNoop(const int32_t* handle, const double* value) {
  return Noop(handle, value);
}

// The UDR function, through the same message handling as the module's 29.
namespace qal::udr {

std::span<const Routine> Routines() noexcept {
  static const Routine kRoutines[] = {{"StatNoop", Factory<&NoopFor>::Instance()}};
  return kRoutines;
}

std::span<const ProcedureRoutine> Procedures() noexcept {
  return {};
}

}  // namespace qal::udr
