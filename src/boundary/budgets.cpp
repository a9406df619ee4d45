#include "boundary/budgets.h"

#include <atomic>
#include <mutex>

#include "base/byte_budget.h"
#include "base/heap.h"
#include "base/settings_file.h"
#include "base/static_lock.h"
#include "boundary/handle_table.h"

namespace qal {
namespace {

// Where the machine tells nothing of its memory: a budget that a small server still has room for.
constexpr uint64_t kUnknownMemory = uint64_t{4} << 30;
constexpr uint64_t kNotSet = UINT64_MAX;

constinit StaticLock budgetsLock;
constinit std::atomic<bool> budgetsRead{false};
constinit Budgets budgets = {};

}  // namespace

Budgets ComputeBudgets(const MemoryLimits& limits, const char* text, long length) noexcept {
  uint64_t smallest = limits.Smallest();
  if (smallest == MemoryLimits::kNone) smallest = kUnknownMemory;
  const uint32_t allSeries = kSlotCount - 1;
  Setting settings[] = {
      {"ProcessBytes", smallest / 4, 0, smallest},
      {"UserBytes", kNotSet, 0, smallest},
      {"UserSeries", allSeries / 4, 0, allSeries},
  };
  if (text != nullptr && length > 0)
    ApplySettings(text, static_cast<std::size_t>(length), settings, 3);
  Budgets result{};
  result.processBytes = settings[0].value;
  result.userBytes = settings[1].value == kNotSet ? result.processBytes / 4 : settings[1].value;
  result.userSeries = static_cast<uint32_t>(settings[2].value);
  result.largestBytes = smallest;
  return result;
}

const Budgets& CurrentBudgets() noexcept {
  if (budgetsRead.load(std::memory_order_acquire)) return budgets;
  std::lock_guard<StaticLock> guard(budgetsLock);
  if (!budgetsRead.load(std::memory_order_relaxed)) {
    // The text goes into a heap block, not onto the stack of a server's thread. Without room
    // for it the defaults hold for now, and the file is read at a later call.
    char* text = static_cast<char*>(Allocate(kLargestSettingsFile));
    const long length = text != nullptr ? ReadModuleSettingsFile(text) : -1;
    budgets = ComputeBudgets(ReadMemoryLimits(), text, length);
    ProcessBudget().SetLimit(budgets.processBytes);
    if (text != nullptr) budgetsRead.store(true, std::memory_order_release);
    Release(text);
  }
  return budgets;
}

void ForgetBudgets() noexcept {
  std::lock_guard<StaticLock> guard(budgetsLock);
  budgetsRead.store(false, std::memory_order_relaxed);
  ProcessBudget().SetLimit(ByteBudget::kUnlimited);
}

}  // namespace qal
