// A count of the bytes that series hold, with a limit that no charge may pass. Budgets nest: a
// charge to a user's budget is a charge to the process's budget as well, and succeeds only if
// both have room, so no sequence of calls can take more than the process's budget.
//
// Charges are made before the memory is asked for and given back after it is released, so the
// held count is never below what the heap has handed out for series. Nothing here throws or
// takes a lock: a charge is one compare-and-swap loop per level.
#ifndef QAL_BASE_BYTE_BUDGET_H
#define QAL_BASE_BYTE_BUDGET_H

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qal {

class ByteBudget {
 public:
  static constexpr uint64_t kUnlimited = UINT64_MAX;

  constexpr explicit ByteBudget(ByteBudget* parent = nullptr, uint64_t limit = kUnlimited) noexcept
      : parent_(parent), limit_(limit) {}
  ByteBudget(const ByteBudget&) = delete;
  ByteBudget& operator=(const ByteBudget&) = delete;

  // Counts `bytes` more here and in every enclosing budget; false, with nothing counted, if any
  // of them would pass its limit.
  bool Charge(uint64_t bytes) noexcept;
  // Gives back bytes that Charge counted.
  void Refund(uint64_t bytes) noexcept;
  // Counts at this level alone bytes that the enclosing budget has counted already (a block made
  // for the process that a user's series takes over); false if this level has no room.
  bool ChargeHere(uint64_t bytes) noexcept;

  uint64_t held() const noexcept { return held_.load(std::memory_order_relaxed); }
  uint64_t limit() const noexcept { return limit_.load(std::memory_order_relaxed); }
  // A new limit; what is held already stays, and only later charges are refused.
  void SetLimit(uint64_t limit) noexcept { limit_.store(limit, std::memory_order_relaxed); }
  ByteBudget* parent() const noexcept { return parent_; }

 private:
  ByteBudget* const parent_;
  std::atomic<uint64_t> held_{0};
  std::atomic<uint64_t> limit_;
};

// The budget of every byte that the module's series hold, whoever made them: the outermost one.
// Unlimited until the module's settings are read (boundary/budgets.h).
ByteBudget& ProcessBudget() noexcept;

}  // namespace qal

#endif
