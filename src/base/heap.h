// The one way the library takes and returns memory. Nothing here throws: a failed allocation
// answers nullptr and the caller turns it into its neutral result. Tests that must see every
// allocation fail in turn link another implementation of these three functions.
#ifndef QAL_BASE_HEAP_H
#define QAL_BASE_HEAP_H

#include <cstddef>
#include <optional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qal {

// Uninitialised block of `bytes` bytes, or nullptr.
void* Allocate(std::size_t bytes) noexcept;
// Grows or shrinks `block` to `bytes`; nullptr on failure, with `block` left untouched.
void* Reallocate(void* block, std::size_t bytes) noexcept;
// Releases a block from Allocate or Reallocate; nullptr is accepted.
void Release(void* block) noexcept;

// Bytes for `count` elements of `elementSize`; nothing when the product does not fit size_t
// (which on a 32-bit build is already the case for 2^29 doubles).
inline std::optional<std::size_t> ArrayBytes(std::size_t count, std::size_t elementSize) noexcept {
  if (elementSize != 0 && count > static_cast<std::size_t>(-1) / elementSize) return std::nullopt;
  return count * elementSize;
}

// Hands the pages that freed blocks left unused back to the system. After many small blocks are
// freed at once, glibc keeps their memory in its arenas for the process, so a server's resident
// size would stay at its peak. Elsewhere a no-op.
inline void ReturnFreedPages() noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace qal

#endif
