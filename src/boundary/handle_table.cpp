#include "boundary/handle_table.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "base/heap.h"

namespace qal {
namespace {

constexpr int kChunkBits = 12;
constexpr uint32_t kChunkSlots = uint32_t{1} << kChunkBits;
constexpr uint32_t kChunkCount = kSlotCount / kChunkSlots;
constexpr uint32_t kSlotMask = kSlotCount - 1;
constexpr uint32_t kNoSlot = 0;  // slot 0 is never issued, so it also ends the free queue

// Every call writes its slot (the hold on the series), so each slot has a cache line of its own:
// threads working on series made one after the other would otherwise pass shared lines back and
// forth on every call.
constexpr size_t kCacheLine = 64;

struct alignas(kCacheLine) Slot {
  // The live handle that names this slot, or 0 while the slot is free.
  std::atomic<uint32_t> handle{0};
  // 1 while a call holds the series (SeriesUse) or StatFree is retiring it.
  std::atomic<uint32_t> inUse{0};
  std::atomic<StatSeries*> series{nullptr};
  // Guarded by the table lock:
  uint32_t generation = 1;
  uint32_t nextFree = kNoSlot;
};

// Constant-initialised: nothing runs at load or unload. Chunks are never released, so a lookup
// racing with anything can always read its slot.
constinit std::atomic<Slot*> chunks[kChunkCount] = {};
#if defined(_WIN32)
// mingw's win32 thread model has no std::mutex. A slim reader/writer lock is constant-initialised
// as well and needs nothing at load or unload.
class TableLock {
 public:
  void lock() noexcept { AcquireSRWLockExclusive(&lock_); }
  void unlock() noexcept { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};
#else
using TableLock = std::mutex;
#endif

constinit TableLock tableLock;
constinit uint32_t nextFreshSlot = 1;
constinit uint32_t freeHead = kNoSlot;
constinit uint32_t freeTail = kNoSlot;
constinit uint32_t freeCount = 0;

Slot* FindSlot(uint32_t index) noexcept {
  Slot* chunk = chunks[index >> kChunkBits].load(std::memory_order_acquire);
  return chunk == nullptr ? nullptr : &chunk[index & (kChunkSlots - 1)];
}

// Under the lock: a slot for a new series, or kNoSlot.
uint32_t TakeSlot() noexcept {
  if (freeCount > kReuseReserve) {
    const uint32_t index = freeHead;
    Slot* slot = FindSlot(index);
    freeHead = slot->nextFree;
    if (freeHead == kNoSlot) freeTail = kNoSlot;
    slot->nextFree = kNoSlot;
    --freeCount;
    return index;
  }
  // With no fresh slot left and too few free ones, refuse rather than shorten the reuse
  // distance that the header promises.
  if (nextFreshSlot == kSlotCount) return kNoSlot;
  const uint32_t index = nextFreshSlot;
  std::atomic<Slot*>& chunk = chunks[index >> kChunkBits];
  if (chunk.load(std::memory_order_relaxed) == nullptr) {
    // Chunks are never released, so only the aligned start is kept.
    void* block = Allocate(sizeof(Slot) * kChunkSlots + kCacheLine);
    if (block == nullptr) return kNoSlot;
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(block) + kCacheLine - 1) & ~(kCacheLine - 1);
    Slot* slots = reinterpret_cast<Slot*>(start);
    for (uint32_t i = 0; i < kChunkSlots; ++i) new (&slots[i]) Slot();
    chunk.store(slots, std::memory_order_release);
  }
  ++nextFreshSlot;
  return index;
}

}  // namespace

StatHandle RegisterSeries(StatSeries* series) noexcept {
  std::lock_guard<TableLock> guard(tableLock);
  const uint32_t index = TakeSlot();
  if (index == kNoSlot) return 0;
  Slot* slot = FindSlot(index);
  const uint32_t handle = (slot->generation << kSlotBits) | index;
  slot->series.store(series, std::memory_order_relaxed);
  slot->handle.store(handle, std::memory_order_release);
  return static_cast<StatHandle>(handle);
}

StatSeries* LookupSeries(StatHandle handle) noexcept {
  const uint32_t value = static_cast<uint32_t>(handle);
  const uint32_t index = value & kSlotMask;
  if (index == kNoSlot) return nullptr;
  Slot* slot = FindSlot(index);
  if (slot == nullptr || slot->handle.load(std::memory_order_acquire) != value) return nullptr;
  return slot->series.load(std::memory_order_relaxed);
}

SeriesUse::SeriesUse(StatHandle handle) noexcept {
  const uint32_t value = static_cast<uint32_t>(handle);
  const uint32_t index = value & kSlotMask;
  if (index == kNoSlot) return;
  Slot* slot = FindSlot(index);
  // Most integers that name nothing are turned away here, without a write to the slot.
  if (slot == nullptr || slot->handle.load(std::memory_order_relaxed) != value) return;
  if (slot->inUse.exchange(1, std::memory_order_acquire) != 0) return;
  // Checked again under the hold: the series may have been freed, and its slot reissued, since.
  if (slot->handle.load(std::memory_order_acquire) != value) {
    slot->inUse.store(0, std::memory_order_release);
    return;
  }
  inUse_ = &slot->inUse;
  series_ = slot->series.load(std::memory_order_relaxed);
}

StatSeries* UnregisterSeries(StatHandle handle) noexcept {
  const uint32_t value = static_cast<uint32_t>(handle);
  const uint32_t index = value & kSlotMask;
  if (index == kNoSlot) return nullptr;
  std::lock_guard<TableLock> guard(tableLock);
  Slot* slot = FindSlot(index);
  if (slot == nullptr || slot->handle.load(std::memory_order_relaxed) != value) return nullptr;
  if (slot->inUse.exchange(1, std::memory_order_acquire) != 0) return nullptr;
  StatSeries* series = slot->series.load(std::memory_order_relaxed);
  slot->handle.store(0, std::memory_order_release);
  slot->series.store(nullptr, std::memory_order_relaxed);
  slot->inUse.store(0, std::memory_order_release);
  slot->generation = (slot->generation + 1) % kGenerations;
  if (freeTail == kNoSlot) {
    freeHead = index;
  } else {
    FindSlot(freeTail)->nextFree = index;
  }
  freeTail = index;
  ++freeCount;
  return series;
}

}  // namespace qal
