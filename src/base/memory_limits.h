// How much memory the process may have at most, from what the system says about it: the
// physical memory, the memory limit of the process's control group (Linux) or job (Windows),
// and the limit of its address space (RLIMIT_AS, or the whole address space of a 32-bit
// process). The module's byte budgets are fractions of the smallest.
#ifndef QAL_BASE_MEMORY_LIMITS_H
#define QAL_BASE_MEMORY_LIMITS_H

#include <cstdint>

namespace qal {

struct MemoryLimits {
  static constexpr uint64_t kNone = UINT64_MAX;
  uint64_t physical = kNone;      // installed memory
  uint64_t group = kNone;         // cgroup memory.max / memory.limit_in_bytes, job limit
  uint64_t addressSpace = kNone;  // RLIMIT_AS, the 32-bit address space

  uint64_t Smallest() const noexcept {
    uint64_t smallest = physical < group ? physical : group;
    return smallest < addressSpace ? smallest : addressSpace;
  }
};

// What the system says now; a limit that cannot be read stays kNone.
MemoryLimits ReadMemoryLimits() noexcept;

// The limit that a cgroup memory file states ("max" or a number of bytes, as v2's memory.max and
// v1's memory.limit_in_bytes write them), or kNone for any other text (also for v1's unlimited,
// which is a number near 2^63).
uint64_t ParseGroupLimit(const char* text, unsigned long length) noexcept;

}  // namespace qal

#endif
