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
#else
#include <pthread.h>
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
  // Whom the live series belongs to (nullptr: nobody). Written before `handle` is published and
  // changed only under the hold, so a call that holds the slot reads it as it stands.
  std::atomic<SeriesOwner*> owner{nullptr};
  // Guarded by the table lock:
  uint32_t generation = 1;
  uint32_t nextFree = kNoSlot;
  // The owner's other series, a doubly linked list through the slots.
  uint32_t nextOwned = kNoSlot;
  uint32_t previousOwned = kNoSlot;
};

// Constant-initialised: nothing runs at load. Chunks are released only by ReleaseAllSeries, when
// no call can be running, so a lookup racing with anything can always read its slot.
constinit std::atomic<Slot*> chunks[kChunkCount] = {};
// The blocks the chunks were carved from (a chunk starts at its block's first cache line).
constinit void* chunkBlocks[kChunkCount] = {};
// A lock that is constant-initialised and needs nothing at load or unload. Not std::mutex: its
// lock() may throw, which would link the C++ runtime's exception support into the module, and
// that allocates a block at every load that it never gives back. (mingw's win32 thread model has
// no std::mutex at all.)
class TableLock {
 public:
#if defined(_WIN32)
  void lock() noexcept {
    AcquireSRWLockExclusive(&lock_);
  }
  void unlock() noexcept {
    ReleaseSRWLockExclusive(&lock_);
  }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
#else
  void lock() noexcept {
    pthread_mutex_lock(&lock_);
  }
  void unlock() noexcept {
    pthread_mutex_unlock(&lock_);
  }

 private:
  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
#endif
};

constinit TableLock tableLock;
constinit uint32_t nextFreshSlot = 1;
constinit uint32_t freeHead = kNoSlot;
constinit uint32_t freeTail = kNoSlot;
constinit uint32_t freeCount = 0;
// The owner of series that DestroyOwnedBy could not free: no caller names it, so none reaches
// them again.
constinit SeriesOwner unreachable;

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
    void* block = Allocate(sizeof(Slot) * kChunkSlots + kCacheLine);
    if (block == nullptr) return kNoSlot;
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(block) + kCacheLine - 1) & ~(kCacheLine - 1);
    Slot* slots = reinterpret_cast<Slot*>(start);
    for (uint32_t i = 0; i < kChunkSlots; ++i) new (&slots[i]) Slot();
    chunkBlocks[index >> kChunkBits] = block;
    chunk.store(slots, std::memory_order_release);
  }
  ++nextFreshSlot;
  return index;
}

// Under the lock: adds the slot to its owner's list.
void LinkOwned(uint32_t index, Slot* slot, SeriesOwner* owner) noexcept {
  slot->previousOwned = kNoSlot;
  slot->nextOwned = owner->firstSlot;
  if (owner->firstSlot != kNoSlot) FindSlot(owner->firstSlot)->previousOwned = index;
  owner->firstSlot = index;
}

// Under the lock: takes the slot out of its owner's list.
void UnlinkOwned(Slot* slot, SeriesOwner* owner) noexcept {
  if (slot->previousOwned == kNoSlot) {
    owner->firstSlot = slot->nextOwned;
  } else {
    FindSlot(slot->previousOwned)->nextOwned = slot->nextOwned;
  }
  if (slot->nextOwned != kNoSlot) FindSlot(slot->nextOwned)->previousOwned = slot->previousOwned;
  slot->nextOwned = kNoSlot;
  slot->previousOwned = kNoSlot;
}

// Under the lock and the slot's hold: frees the slot for reuse and returns its series.
StatSeries* Retire(uint32_t index, Slot* slot) noexcept {
  StatSeries* series = slot->series.load(std::memory_order_relaxed);
  SeriesOwner* owner = slot->owner.load(std::memory_order_relaxed);
  if (owner != nullptr) UnlinkOwned(slot, owner);
  slot->handle.store(0, std::memory_order_release);
  slot->series.store(nullptr, std::memory_order_relaxed);
  slot->owner.store(nullptr, std::memory_order_relaxed);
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

}  // namespace

StatHandle RegisterSeries(StatSeries* series, SeriesOwner* owner) noexcept {
  std::lock_guard<TableLock> guard(tableLock);
  const uint32_t index = TakeSlot();
  if (index == kNoSlot) return 0;
  Slot* slot = FindSlot(index);
  const uint32_t handle = (slot->generation << kSlotBits) | index;
  slot->series.store(series, std::memory_order_relaxed);
  slot->owner.store(owner, std::memory_order_relaxed);
  if (owner != nullptr) LinkOwned(index, slot, owner);
  slot->handle.store(handle, std::memory_order_release);
  return static_cast<StatHandle>(handle);
}

StatSeries* LookupSeries(StatHandle handle, const SeriesOwner* owner) noexcept {
  const uint32_t value = static_cast<uint32_t>(handle);
  const uint32_t index = value & kSlotMask;
  if (index == kNoSlot) return nullptr;
  Slot* slot = FindSlot(index);
  if (slot == nullptr || slot->handle.load(std::memory_order_acquire) != value ||
      slot->owner.load(std::memory_order_relaxed) != owner) {
    return nullptr;
  }
  return slot->series.load(std::memory_order_relaxed);
}

SeriesUse::SeriesUse(StatHandle handle, const SeriesOwner* owner) noexcept {
  const uint32_t value = static_cast<uint32_t>(handle);
  const uint32_t index = value & kSlotMask;
  if (index == kNoSlot) return;
  Slot* slot = FindSlot(index);
  // Most integers that name nothing are turned away here, without a write to the slot. So is
  // another owner's series: a foreign caller never takes its hold, so it cannot make the owner's
  // own calls find the series busy.
  if (slot == nullptr || slot->handle.load(std::memory_order_relaxed) != value ||
      slot->owner.load(std::memory_order_relaxed) != owner) {
    return;
  }
  if (slot->inUse.exchange(1, std::memory_order_acquire) != 0) return;
  // Checked again under the hold: the series may have been freed, and its slot reissued, since.
  if (slot->handle.load(std::memory_order_acquire) != value ||
      slot->owner.load(std::memory_order_relaxed) != owner) {
    slot->inUse.store(0, std::memory_order_release);
    return;
  }
  inUse_ = &slot->inUse;
  series_ = slot->series.load(std::memory_order_relaxed);
}

StatSeries* UnregisterSeries(StatHandle handle, const SeriesOwner* owner) noexcept {
  const uint32_t value = static_cast<uint32_t>(handle);
  const uint32_t index = value & kSlotMask;
  if (index == kNoSlot) return nullptr;
  std::lock_guard<TableLock> guard(tableLock);
  Slot* slot = FindSlot(index);
  if (slot == nullptr || slot->handle.load(std::memory_order_relaxed) != value ||
      slot->owner.load(std::memory_order_relaxed) != owner) {
    return nullptr;
  }
  if (slot->inUse.exchange(1, std::memory_order_acquire) != 0) return nullptr;
  return Retire(index, slot);
}

uint32_t DestroyOwnedBy(SeriesOwner& owner) noexcept {
  // Retired a batch at a time under the lock and destroyed outside it, so that freeing a large
  // attachment's series holds up other sessions' StatInit only briefly.
  constexpr uint32_t kBatch = 64;
  StatSeries* batch[kBatch];
  uint32_t freed = 0;
  for (;;) {
    uint32_t count = 0;
    {
      std::lock_guard<TableLock> guard(tableLock);
      while (owner.firstSlot != kNoSlot && count < kBatch) {
        const uint32_t index = owner.firstSlot;
        Slot* slot = FindSlot(index);
        if (slot->inUse.exchange(1, std::memory_order_acquire) != 0) {
          UnlinkOwned(slot, &owner);
          slot->owner.store(&unreachable, std::memory_order_relaxed);
          continue;
        }
        batch[count++] = Retire(index, slot);
      }
    }
    for (uint32_t i = 0; i < count; ++i) DestroySeries(batch[i]);
    freed += count;
    if (count < kBatch) return freed;
  }
}

uint32_t LiveSeriesCount() noexcept {
  std::lock_guard<TableLock> guard(tableLock);
  return nextFreshSlot - 1 - freeCount;
}

void ReleaseAllSeries() noexcept {
  std::lock_guard<TableLock> guard(tableLock);
  for (uint32_t c = 0; c < kChunkCount; ++c) {
    Slot* slots = chunks[c].load(std::memory_order_relaxed);
    if (slots == nullptr) continue;
    // A slot still held belongs to a call that faulted and never let go: nothing runs it now.
    for (uint32_t i = 0; i < kChunkSlots; ++i) {
      DestroySeries(slots[i].series.load(std::memory_order_relaxed));
    }
    chunks[c].store(nullptr, std::memory_order_release);
    Release(chunkBlocks[c]);
    chunkBlocks[c] = nullptr;
  }
  nextFreshSlot = 1;
  freeHead = kNoSlot;
  freeTail = kNoSlot;
  freeCount = 0;
}

}  // namespace qal
