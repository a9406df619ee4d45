// The test heap: linked instead of the library's malloc-backed heap (qal_heap) by the suites that
// must see every block. It keeps the blocks the library holds, logs the size of every allocation,
// refuses blocks above a size limit like a failed malloc, and fails a chosen allocation on
// request. Safe to call from several threads; the suites that arm failures do so on one.
#ifndef QAL_TESTS_SUPPORT_TEST_HEAP_H
#define QAL_TESTS_SUPPORT_TEST_HEAP_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qal::test {

// The size limit a suite starts with: a capacity whose array would not fit fails the same way on
// every machine, whatever its memory and overcommit policy.
inline constexpr std::size_t kDefaultLargestBlock = std::size_t{1} << 30;

// Blocks the library holds now (handed out and not yet released).
int64_t LiveBlocks() noexcept;
// Whether `block` is one of them.
bool IsLiveBlock(const void* block) noexcept;
// Calls of Allocate and Reallocate so far, refused ones included.
uint64_t Allocations() noexcept;
// Allocations refused so far, by size or on request.
uint64_t Refusals() noexcept;
// Sizes of the allocations since the last call, in order, refused ones included.
std::vector<std::size_t> TakeAllocationSizes();
// Refuses every block larger than `bytes` from now on.
void SetLargestBlock(std::size_t bytes) noexcept;

// Fails the n-th allocation from now: 1 fails the next one, 0 fails none.
void FailAllocation(uint64_t n) noexcept;
// Whether the failure armed by the last FailAllocation has happened.
bool FailureHappened() noexcept;

// Fails the n-th allocation from now (as FailAllocation) while the scope lasts.
class FailingAllocation {
 public:
  explicit FailingAllocation(uint64_t n) noexcept { FailAllocation(n); }
  ~FailingAllocation() { FailAllocation(0); }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};

}  // namespace qal::test

#endif
