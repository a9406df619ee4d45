// A heap for tests that must see allocations fail: it counts the blocks it has handed out and
// not taken back, and fails the n-th allocation from a chosen moment on request. Linked instead
// of the malloc-backed heap. Not thread-safe: the tests that arm failures run on one thread.
#ifndef QAL_TESTS_ALLOC_TEST_HEAP_H
#define QAL_TESTS_ALLOC_TEST_HEAP_H

#include <cstddef>
#include <cstdint>

namespace testheap {

// Blocks above this size are refused like a failed malloc, so that a capacity whose array would
// not fit fails the same way on every machine, whatever its memory and overcommit policy.
inline constexpr std::size_t kLargestBlock = std::size_t{1} << 30;

// Blocks handed out and not yet released.
int64_t LiveBlocks() noexcept;
// Calls of Allocate and Reallocate so far.
uint64_t Allocations() noexcept;
// Fails the n-th allocation from now (1 = the next one); 0 fails none.
void FailAllocation(uint64_t n) noexcept;
// Whether the failure armed by the last FailAllocation has happened.
bool FailureHappened() noexcept;

}  // namespace testheap

#endif
