// The functions a UDR module offers: the name that follows the module in EXTERNAL NAME
// ('qal_stat_udr!StatAdd') and the factory the engine makes it from.
#ifndef QAL_UDR_ROUTINES_H
#define QAL_UDR_ROUTINES_H

#include <firebird/Interface.h>

#include <cstddef>
#include <span>

namespace qal::udr {

struct Routine {
  const char* name;
  Firebird::IUdrFunctionFactory* factory;
};

struct ProcedureRoutine {
  const char* name;
  Firebird::IUdrProcedureFactory* factory;
};

// The 29 functions of the library, made on the first call.
std::span<const Routine> StatRoutines() noexcept;

// Every function and procedure that the module registers with the engine. Each module defines
// its own lists (qal_stat_udr: udr/module_routines.cpp, the 29 and StatUsage).
std::span<const Routine> Routines() noexcept;
std::span<const ProcedureRoutine> Procedures() noexcept;

}  // namespace qal::udr

#endif
