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

// Every function of the module, made on the first call. Each module defines its own list.
std::span<const Routine> Routines() noexcept;

}  // namespace qal::udr

#endif
