// qal_stat_udr registers the library's 29 functions and nothing else.
#include "udr/routines.h"

namespace qal::udr {

std::span<const Routine> Routines() noexcept {
  return StatRoutines();
}

}  // namespace qal::udr
