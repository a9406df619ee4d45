// A heap for tests that links in place of the library's own: it logs every block the library
// takes and gives back, and can make any one allocation fail.
#ifndef QAL_TESTS_REGRESSION_TEST_HEAP_H
#define QAL_TESTS_REGRESSION_TEST_HEAP_H

#include <cstddef>
#include <vector>

namespace qal::test {

// Blocks the library holds now.
std::size_t LiveBlocks();
// Whether `block` is one of them.
bool IsLiveBlock(const void* block);
// Sizes of the allocations (Allocate and Reallocate) since the last call, in order; failed ones
// included.
std::vector<std::size_t> TakeAllocationSizes();
// Makes the allocation `index` places ahead fail (0: the next one); -1 makes none fail.
void FailAllocation(long index);

// Fails the chosen allocation for the life of the scope, then lets every allocation succeed.
class FailingAllocation {
 public:
  explicit FailingAllocation(long index) { FailAllocation(index); }
  ~FailingAllocation() { FailAllocation(-1); }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};

}  // namespace qal::test

#endif
