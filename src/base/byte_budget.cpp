/*
 * Charges climb from the innermost budget to the outermost, and each level that had counted the
 * bytes takes them back when an outer one refuses.
 */
#include "base/byte_budget.h"

namespace qal {
namespace {

constinit ByteBudget processBudget;

}  // namespace

bool ByteBudget::ChargeHere(uint64_t bytes) noexcept {
  uint64_t held = held_.load(std::memory_order_relaxed);
  do {
    const uint64_t limit = limit_.load(std::memory_order_relaxed);
    // Testing bytes first keeps limit - bytes from wrapping; with limit 100 and held 80, 20 more
    // passes and 21 is refused.
    if (bytes > limit || held > limit - bytes) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  return true;
}

bool ByteBudget::Charge(uint64_t bytes) noexcept {
  if (!ChargeHere(bytes)) return false;
  if (parent_ != nullptr && !parent_->Charge(bytes)) {
    held_.fetch_sub(bytes, std::memory_order_relaxed);
    return false;
  }
  return true;
}

void ByteBudget::Refund(uint64_t bytes) noexcept {
  for (ByteBudget* budget = this; budget != nullptr; budget = budget->parent_)
    budget->held_.fetch_sub(bytes, std::memory_order_relaxed);
}

ByteBudget& ProcessBudget() noexcept {
  return processBudget;
}

}  // namespace qal
