/*
 * Forwards to the C heap; a failed Reallocate returns null and leaves the old block allocated.
 */
#include "base/heap.h"

#include <cstdlib>

namespace qal {

void* Allocate(std::size_t bytes) noexcept {
  return std::malloc(bytes);
}

void* Reallocate(void* block, std::size_t bytes) noexcept {
  return std::realloc(block, bytes);
}

void Release(void* block) noexcept {
  std::free(block);
}

}  // namespace qal
