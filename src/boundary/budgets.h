// The byte and series budgets of this load of the module: defaults from the machine's memory,
// changed by the settings file beside the module (base/settings_file.h), read once, at the first
// creation or the first user record, and kept until the module is unloaded.
//
//   ProcessBytes = N   every byte that live series hold, whoever made them (both modules)
//   UserBytes = N      the bytes of one user's series, across its attachments (UDR module)
//   UserSeries = N     the live series of one user (UDR module)
//
// ProcessBytes defaults to a quarter of the smallest of the physical memory, the process's
// memory limit and its address-space limit, and may be set anywhere from 0 up to that smallest
// limit itself. UserBytes defaults to a quarter of ProcessBytes (as set), and may be set up to
// the same limit; UserSeries defaults to a quarter of the table's series, and may be set up to
// all of them. A value outside its range keeps the default.
#ifndef QAL_BOUNDARY_BUDGETS_H
#define QAL_BOUNDARY_BUDGETS_H

#include <cstdint>

#include "base/memory_limits.h"

namespace qal {

struct Budgets {
  uint64_t processBytes;
  uint64_t userBytes;
  uint32_t userSeries;
  uint64_t largestBytes;  // the most ProcessBytes or UserBytes may be set to
};

// The budgets for a machine of these limits and a settings file of this text (nullptr, or a
// negative length: no file).
Budgets ComputeBudgets(const MemoryLimits& limits, const char* text, long length) noexcept;

// This load's budgets: computed from the system and the module's settings file at the first
// call, which also sets the process's byte budget (base/byte_budget.h) to them.
const Budgets& CurrentBudgets() noexcept;

// Makes the next CurrentBudgets read the system and the file again (the module's unload, for a
// host that maps it again without a fresh copy of its data).
void ForgetBudgets() noexcept;

}  // namespace qal

#endif
