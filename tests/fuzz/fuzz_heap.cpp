/*
 * Puts malloc, realloc and free behind a refusal check and keeps a count of live blocks. The
 * counters are plain globals without locking, so calls must come from one thread.
 */
#include "fuzz_heap.h"

#include <cstdlib>

#include "base/heap.h"

namespace fuzzheap {
namespace {

int64_t liveBlocks = 0;
uint64_t refusals = 0;
uint32_t failCountdown = 0;

// True if this allocation of `bytes` is to fail.
bool Refuse(std::size_t bytes) noexcept {
  bool refuse = bytes > kLargestBlock;
  // After FailAllocation(2) the first call leaves 1, the second reaches 0 and is refused, and 0
  // then stays off.
  if (failCountdown != 0 && --failCountdown == 0) refuse = true;
  if (refuse) ++refusals;
  return refuse;
}

}  // namespace

int64_t LiveBlocks() noexcept {
  return liveBlocks;
}
uint64_t Refusals() noexcept {
  return refusals;
}
void FailAllocation(uint32_t n) noexcept {
  failCountdown = n;
}

}  // namespace fuzzheap

namespace qal {

void* Allocate(std::size_t bytes) noexcept {
  if (fuzzheap::Refuse(bytes)) return nullptr;
  void* block = std::malloc(bytes);
  if (block != nullptr) ++fuzzheap::liveBlocks;
  return block;
}

void* Reallocate(void* block, std::size_t bytes) noexcept {
  // A refused resize leaves the old block allocated and counted.
  if (fuzzheap::Refuse(bytes)) return nullptr;
  void* moved = std::realloc(block, bytes);
  if (moved != nullptr && block == nullptr) ++fuzzheap::liveBlocks;
  return moved;
}

void Release(void* block) noexcept {
  if (block != nullptr) --fuzzheap::liveBlocks;
  std::free(block);
}

}  // namespace qal
