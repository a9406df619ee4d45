/*
 * Backs the qal heap functions with malloc, realloc and free. Allocate and Reallocate first pass
 * through Refuse, which numbers the request and decides whether it fails; the live count changes
 * only once a block is really granted or released.
 */
#include "test_heap.h"

#include <atomic>
#include <cstdlib>

#include "base/heap.h"

namespace testheap {
namespace {

// Atomic only so that threads that never arm a failure may share the counts.
std::atomic<int64_t> liveBlocks{0};
std::atomic<uint64_t> allocations{0};
uint64_t failAt = 0;  // value of `allocations` whose allocation fails; 0 for none
bool failed = false;

bool Refuse(std::size_t bytes) noexcept {
  const uint64_t number = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
  if (failAt != 0 && number == failAt) {
    failed = true;
    return true;
  }
  // An oversized request also uses up a number but leaves `failed` alone, which records the armed
  // failure only.
  return bytes > kLargestBlock;
}

}  // namespace

int64_t LiveBlocks() noexcept {
  return liveBlocks.load(std::memory_order_relaxed);
}
uint64_t Allocations() noexcept {
  return allocations.load(std::memory_order_relaxed);
}
void FailAllocation(uint64_t n) noexcept {
  // After 5 requests, n = 1 gives 6, the number Refuse assigns next.
  failAt = n == 0 ? 0 : allocations.load(std::memory_order_relaxed) + n;
  failed = false;
}
bool FailureHappened() noexcept {
  return failed;
}

}  // namespace testheap

namespace qal {

void* Allocate(std::size_t bytes) noexcept {
  if (testheap::Refuse(bytes)) return nullptr;
  void* block = std::malloc(bytes);
  if (block != nullptr) testheap::liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* Reallocate(void* block, std::size_t bytes) noexcept {
  // Returning before realloc keeps the old block valid and counted.
  if (testheap::Refuse(bytes)) return nullptr;
  void* moved = std::realloc(block, bytes);
  // Resizing an existing block leaves the count unchanged; only a null start adds one.
  if (moved != nullptr && block == nullptr) {
    testheap::liveBlocks.fetch_add(1, std::memory_order_relaxed);
  }
  return moved;
}

void Release(void* block) noexcept {
  if (block != nullptr) testheap::liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

}  // namespace qal
