// The heap the fuzz target links instead of the malloc-backed one: it refuses any block above a
// fixed size (so a hostile capacity fails its allocation instead of exhausting the fuzzer's
// memory), fails one chosen allocation on request, and counts live blocks and refusals so that
// the target can check each call's effect on the heap.
#ifndef QAL_TESTS_FUZZ_FUZZ_HEAP_H
#define QAL_TESTS_FUZZ_FUZZ_HEAP_H

#include <cstddef>
#include <cstdint>

namespace fuzzheap {

// Blocks larger than this are refused like a failed malloc.
inline constexpr std::size_t kLargestBlock = std::size_t{64} << 20;

// Blocks handed out and not yet released.
int64_t LiveBlocks() noexcept;
// Allocations refused so far, by size or on request.
uint64_t Refusals() noexcept;
// Refuses the `n`-th allocation from now (1 = the next one); 0 cancels.
void FailAllocation(uint32_t n) noexcept;

}  // namespace fuzzheap

#endif
