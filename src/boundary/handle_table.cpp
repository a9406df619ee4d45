#include "boundary/handle_table.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "base/heap.h"
#include "base/static_lock.h"
#include "boundary/handle_codec.h"

namespace qal {
namespace {

constexpr int kChunkBits = 12;
constexpr uint32_t kChunkSlots = uint32_t{1} << kChunkBits;
constexpr uint32_t kChunkCount = kSlotCount / kChunkSlots;
constexpr uint32_t kSlotMask = kSlotCount - 1;
constexpr uint32_t kNoSlot = 0;  // slot 0 is never issued, so it also ends the slot queues

// Every call writes its slot (the hold on the series), so each slot has a cache line of its own:
// threads working on series made one after the other would otherwise pass shared lines back and
// forth on every call.
constexpr size_t kCacheLine = 64;

struct alignas(kCacheLine) Slot {
  // The live handle that names this slot (as issued, through the key), or 0 while the slot is
  // free or its series waits for its holder to let go.
  std::atomic<uint32_t> handle{0};
  // 1 while a call holds the series (SeriesHold) or the table is retiring it.
  std::atomic<uint32_t> inUse{0};
  std::atomic<StatSeries*> series{nullptr};
  // Whom the live series belongs to (nullptr: nobody). Written before `handle` is published and
  // changed only under the hold, so a call that holds the slot reads it as it stands.
  std::atomic<SeriesOwner*> owner{nullptr};
  // Guarded by the table lock: the owner's user (its reclaim group), and the user's other
  // series, a doubly linked list through the slots.
  SeriesUser* user = nullptr;
  uint32_t nextOfUser = kNoSlot;
  uint32_t previousOfUser = kNoSlot;
  // The table's creation count when a call last held the series or when it was made: a full
  // table reclaims the series with the oldest stamp. Written by the hold on the slot's own line.
  std::atomic<uint32_t> lastUse{0};
  // Guarded by the table lock:
  uint32_t generation = 1;
  // The next slot in the free queue, or in the queue of series that wait for their holder.
  uint32_t nextFree = kNoSlot;
  // The owner's other series, a doubly linked list through the slots.
  uint32_t nextOwned = kNoSlot;
  uint32_t previousOwned = kNoSlot;
};
static_assert(sizeof(Slot) == kCacheLine);

// Constant-initialised: nothing runs at load. Chunks are released only by ReleaseAllSeries, when
// no call can be running, so a lookup racing with anything can always read its slot.
constinit std::atomic<Slot*> chunks[kChunkCount] = {};
// The blocks the chunks were carved from (a chunk starts at its block's first cache line).
constinit void* chunkBlocks[kChunkCount] = {};
constinit StaticLock tableLock;
constinit uint32_t nextFreshSlot = 1;
constinit uint32_t freeHead = kNoSlot;
constinit uint32_t freeTail = kNoSlot;
constinit uint32_t freeCount = 0;
// Series whose StatFree came while a call held them: freed once the holder has let go.
constinit uint32_t waitingHead = kNoSlot;

// Series created so far (modulo 2^32): the clock of the last-use stamps. On a line of its own,
// written only by creations; every call reads it, so it stays in the readers' caches between
// creations, and no call writes anything shared.
struct alignas(kCacheLine) CreationClock {
  std::atomic<uint32_t> count{0};
};
constinit CreationClock creations;

Slot* FindSlot(uint32_t index) noexcept {
  Slot* chunk = chunks[index >> kChunkBits].load(std::memory_order_acquire);
  return chunk == nullptr ? nullptr : &chunk[index & (kChunkSlots - 1)];
}

// The slot a value names if it names one: the handle 0 (never issued) and slot 0 name none.
// This thread's last decoded handle is taken at its word only if its slot's live handle is the
// value; otherwise the value goes through the cipher (the callers check the slot they get).
Slot* SlotNamedBy(uint32_t value, uint32_t* index) noexcept {
  if (value == 0) return nullptr;
  uint32_t packed;
  if (RecalledPacked(value, &packed)) {
    Slot* slot = FindSlot(packed & kSlotMask);
    if (slot != nullptr && slot->handle.load(std::memory_order_relaxed) == value) {
      *index = packed & kSlotMask;
      return slot;
    }
  }
  *index = PackedOfHandle(value) & kSlotMask;
  return *index == kNoSlot ? nullptr : FindSlot(*index);
}

// Series taken out of the table under the lock, destroyed once it is released: up to kLetGo
// series whose holders have let go, and one reclaimed series.
class Retired {
 public:
  static constexpr uint32_t kLetGo = 16;
  ~Retired() {
    for (uint32_t i = 0; i < count_; ++i) DestroySeries(series_[i]);
  }
  bool roomForLetGo() const noexcept { return count_ < kLetGo; }
  void add(StatSeries* series) noexcept { series_[count_++] = series; }

 private:
  StatSeries* series_[kLetGo + 1];
  uint32_t count_ = 0;
};

// Under the lock: adds the slot to its owner's list.
void LinkOwned(uint32_t index, Slot* slot, SeriesOwner* owner) noexcept {
  slot->previousOwned = kNoSlot;
  slot->nextOwned = owner->firstSlot;
  if (owner->firstSlot != kNoSlot) FindSlot(owner->firstSlot)->previousOwned = index;
  owner->firstSlot = index;
}

// Under the lock: takes the slot out of its owner's list, and out of its user's.
void UnlinkOwned(Slot* slot, SeriesOwner* owner) noexcept {
  if (slot->previousOwned == kNoSlot) {
    owner->firstSlot = slot->nextOwned;
  } else {
    FindSlot(slot->previousOwned)->nextOwned = slot->nextOwned;
  }
  if (slot->nextOwned != kNoSlot) FindSlot(slot->nextOwned)->previousOwned = slot->previousOwned;
  slot->nextOwned = kNoSlot;
  slot->previousOwned = kNoSlot;
  SeriesUser* user = slot->user;
  if (user == nullptr) return;
  if (slot->previousOfUser == kNoSlot) {
    user->firstSlot = slot->nextOfUser;
  } else {
    FindSlot(slot->previousOfUser)->nextOfUser = slot->nextOfUser;
  }
  if (slot->nextOfUser != kNoSlot)
    FindSlot(slot->nextOfUser)->previousOfUser = slot->previousOfUser;
  slot->nextOfUser = kNoSlot;
  slot->previousOfUser = kNoSlot;
  slot->user = nullptr;
  --user->liveSeries;
}

// Under the lock: adds the slot to its owner's user's list, if the owner has a user.
void LinkToUser(uint32_t index, Slot* slot, SeriesUser* user) noexcept {
  slot->user = user;
  if (user == nullptr) return;
  slot->previousOfUser = kNoSlot;
  slot->nextOfUser = user->firstSlot;
  if (user->firstSlot != kNoSlot) FindSlot(user->firstSlot)->previousOfUser = index;
  user->firstSlot = index;
  ++user->liveSeries;
}

// Under the lock and the slot's hold: empties the slot, lets go of the hold and bumps the
// generation, so that its handle names nothing; returns the series.
StatSeries* Empty(Slot* slot) noexcept {
  StatSeries* series = slot->series.load(std::memory_order_relaxed);
  SeriesOwner* owner = slot->owner.load(std::memory_order_relaxed);
  if (owner != nullptr) UnlinkOwned(slot, owner);
  slot->handle.store(0, std::memory_order_release);
  slot->series.store(nullptr, std::memory_order_relaxed);
  slot->owner.store(nullptr, std::memory_order_relaxed);
  slot->inUse.store(0, std::memory_order_release);
  slot->generation = (slot->generation + 1) % kGenerations;
  return series;
}

// Under the lock and the slot's hold: frees the slot for reuse and returns its series.
StatSeries* Retire(uint32_t index, Slot* slot) noexcept {
  StatSeries* series = Empty(slot);
  if (freeTail == kNoSlot) {
    freeHead = index;
  } else {
    FindSlot(freeTail)->nextFree = index;
  }
  freeTail = index;
  ++freeCount;
  return series;
}

// Under the lock, for a slot another call holds: kills its handle (and takes it out of its
// owner's list) now, and queues the series to be retired once the holder has let go (the next
// creation or free after that does it, RetireLetGo).
void RetireWhenLetGo(uint32_t index, Slot* slot) noexcept {
  SeriesOwner* owner = slot->owner.load(std::memory_order_relaxed);
  if (owner != nullptr) UnlinkOwned(slot, owner);
  slot->owner.store(nullptr, std::memory_order_relaxed);
  slot->handle.store(0, std::memory_order_release);
  slot->nextFree = waitingHead;
  waitingHead = index;
}

// Under the lock: frees the waiting series whose holders have let go (as many as `retired` has
// room for; the rest at a later creation or free).
void RetireLetGo(Retired& retired) noexcept {
  uint32_t* link = &waitingHead;
  while (*link != kNoSlot && retired.roomForLetGo()) {
    const uint32_t index = *link;
    Slot* slot = FindSlot(index);
    if (slot->inUse.exchange(1, std::memory_order_acquire) != 0) {
      link = &slot->nextFree;
      continue;
    }
    *link = slot->nextFree;
    slot->nextFree = kNoSlot;
    retired.add(Retire(index, slot));
  }
}

// ---- Reclaiming the longest-unused series ----
//
// Each reclaim group (one user's series, or all series without a user) keeps the oldest series
// that a scan of the group found; later reclaims take them in turn, each only if it is still the
// group's, its stamp is unchanged (no call has named it since) and no call holds it. A user's
// scan walks that user's list; the group without user walks the table.
using Candidate = ReclaimCandidates::Candidate;
// Under the lock: the candidates of the series without a user.
constinit ReclaimCandidates unownedCandidates;

bool Younger(const Candidate& a, const Candidate& b) noexcept {
  return a.age > b.age;  // a heap by this keeps the youngest of the oldest on top
}

// Keeps the slot among the group's oldest found so far.
void Consider(ReclaimCandidates& group, uint32_t now, const Slot& slot, uint32_t index) noexcept {
  Candidate* entries = group.entries;
  constexpr uint32_t kCount = ReclaimCandidates::kCount;
  const Candidate candidate{now - slot.lastUse.load(std::memory_order_relaxed), index};
  if (group.count < kCount) {
    entries[group.count++] = candidate;
    std::push_heap(entries, entries + group.count, Younger);
  } else if (candidate.age > entries[0].age) {
    std::pop_heap(entries, entries + kCount, Younger);
    entries[kCount - 1] = candidate;
    std::push_heap(entries, entries + kCount, Younger);
  }
}

void ScanForCandidates(ReclaimCandidates& group, SeriesUser* user) noexcept {
  const uint32_t now = creations.count.load(std::memory_order_relaxed);
  group.scanTime = now;
  group.count = 0;
  group.next = 0;
  if (user != nullptr) {
    for (uint32_t index = user->firstSlot; index != kNoSlot;) {
      const Slot& slot = *FindSlot(index);
      Consider(group, now, slot, index);
      index = slot.nextOfUser;
    }
  } else {
    for (uint32_t c = 0; c < kChunkCount; ++c) {
      Slot* slots = chunks[c].load(std::memory_order_relaxed);
      if (slots == nullptr) continue;
      for (uint32_t i = 0; i < kChunkSlots; ++i) {
        const Slot& slot = slots[i];
        if (slot.handle.load(std::memory_order_relaxed) == 0 || slot.user != nullptr) continue;
        Consider(group, now, slot, (c << kChunkBits) | i);
      }
    }
  }
  std::sort_heap(group.entries, group.entries + group.count, Younger);  // oldest first
}

// Under the lock: empties the live series of `user`'s group (nullptr: the series without user)
// that has gone longest without a call naming it and gives its slot, with the next generation,
// to the caller; kNoSlot if the group has no series that no call holds.
uint32_t ReclaimSlot(Retired& retired, SeriesUser* user) noexcept {
  ReclaimCandidates& group = user != nullptr ? user->candidates : unownedCandidates;
  for (int scans = 0; scans < 2; ++scans) {
    for (; group.next < group.count; ++group.next) {
      const Candidate& candidate = group.entries[group.next];
      Slot* slot = FindSlot(candidate.index);
      if (slot->handle.load(std::memory_order_relaxed) == 0 || slot->user != user) continue;
      // Named by a call since the scan, or made anew: no longer among the oldest.
      if (slot->lastUse.load(std::memory_order_relaxed) != group.scanTime - candidate.age) continue;
      if (slot->inUse.exchange(1, std::memory_order_acquire) != 0) continue;
      ++group.next;
      retired.add(Empty(slot));
      return candidate.index;
    }
    ScanForCandidates(group, user);
  }
  return kNoSlot;
}

// Under the lock: a slot for a new series of `user` (nullptr: one without), or kNoSlot.
uint32_t TakeSlot(Retired& retired, SeriesUser* user) noexcept {
  if (user != nullptr && user->liveSeries >= user->seriesLimit) return ReclaimSlot(retired, user);
  if (freeCount > kReuseReserve) {
    const uint32_t index = freeHead;
    Slot* slot = FindSlot(index);
    freeHead = slot->nextFree;
    if (freeHead == kNoSlot) freeTail = kNoSlot;
    slot->nextFree = kNoSlot;
    --freeCount;
    return index;
  }
  // With no fresh slot left and too few free ones, reuse none of the free ones (that would
  // shorten the reuse distance the header promises) but reclaim the longest-unused series.
  if (nextFreshSlot == kSlotCount) return ReclaimSlot(retired, user);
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

}  // namespace

StatHandle RegisterSeries(StatSeries* series, SeriesOwner* owner) noexcept {
  Retired retired;
  std::lock_guard<StaticLock> guard(tableLock);
  DrawHandleKey();
  RetireLetGo(retired);
  SeriesUser* user = owner != nullptr ? owner->user : nullptr;
  const uint32_t index = TakeSlot(retired, user);
  if (index == kNoSlot) return 0;
  Slot* slot = FindSlot(index);
  const uint32_t handle = HandleOfPacked((slot->generation << kSlotBits) | index);
  const uint32_t now = creations.count.load(std::memory_order_relaxed) + 1;
  creations.count.store(now, std::memory_order_relaxed);
  slot->lastUse.store(now, std::memory_order_relaxed);
  slot->series.store(series, std::memory_order_relaxed);
  slot->owner.store(owner, std::memory_order_relaxed);
  if (owner != nullptr) LinkOwned(index, slot, owner);
  LinkToUser(index, slot, user);
  slot->handle.store(handle, std::memory_order_release);
  return static_cast<StatHandle>(handle);
}

StatSeries* LookupSeries(StatHandle handle, const SeriesOwner* owner) noexcept {
  const uint32_t value = static_cast<uint32_t>(handle);
  uint32_t index;
  Slot* slot = SlotNamedBy(value, &index);
  if (slot == nullptr || slot->handle.load(std::memory_order_acquire) != value ||
      slot->owner.load(std::memory_order_relaxed) != owner) {
    return nullptr;
  }
  return slot->series.load(std::memory_order_relaxed);
}

SeriesHold::SeriesHold(StatHandle handle, const SeriesOwner* owner) noexcept {
  const uint32_t value = static_cast<uint32_t>(handle);
  uint32_t index;
  Slot* slot = SlotNamedBy(value, &index);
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
  slot->lastUse.store(creations.count.load(std::memory_order_relaxed), std::memory_order_relaxed);
  inUse_ = &slot->inUse;
  series_ = slot->series.load(std::memory_order_relaxed);
}

StatSeries* UnregisterSeries(StatHandle handle, const SeriesOwner* owner) noexcept {
  const uint32_t value = static_cast<uint32_t>(handle);
  uint32_t index;
  if (SlotNamedBy(value, &index) == nullptr) return nullptr;
  Retired retired;
  std::lock_guard<StaticLock> guard(tableLock);
  RetireLetGo(retired);
  Slot* slot = FindSlot(index);
  if (slot == nullptr || slot->handle.load(std::memory_order_relaxed) != value ||
      slot->owner.load(std::memory_order_relaxed) != owner) {
    return nullptr;
  }
  if (slot->inUse.exchange(1, std::memory_order_acquire) != 0) {
    // Held by another call: the handle dies now, the series once that call lets go.
    RetireWhenLetGo(index, slot);
    return nullptr;
  }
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
      std::lock_guard<StaticLock> guard(tableLock);
      while (owner.firstSlot != kNoSlot && count < kBatch) {
        const uint32_t index = owner.firstSlot;
        Slot* slot = FindSlot(index);
        if (slot->inUse.exchange(1, std::memory_order_acquire) != 0) {
          // Held (by a call that faulted inside, or one still running while the host tears the
          // attachment down): dead now, freed once its holder lets go, as a refused StatFree.
          RetireWhenLetGo(index, slot);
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
  std::lock_guard<StaticLock> guard(tableLock);
  return nextFreshSlot - 1 - freeCount;
}

uint32_t UnusedSlots() noexcept {
  std::lock_guard<StaticLock> guard(tableLock);
  return kSlotCount - nextFreshSlot + (freeCount > kReuseReserve ? freeCount - kReuseReserve : 0);
}

uint32_t LiveSeriesOf(const SeriesUser& user) noexcept {
  std::lock_guard<StaticLock> guard(tableLock);
  return user.liveSeries;
}

void VisitLiveSeries(void (*visit)(void* context, const SeriesUser* user, int32_t values),
                     void* context) noexcept {
  for (uint32_t c = 0; c < kChunkCount; ++c) {
    std::lock_guard<StaticLock> guard(tableLock);
    Slot* slots = chunks[c].load(std::memory_order_relaxed);
    if (slots == nullptr) break;  // chunks are made in order
    for (uint32_t i = 0; i < kChunkSlots; ++i) {
      const Slot& slot = slots[i];
      if (slot.handle.load(std::memory_order_relaxed) == 0) continue;
      // A live series is destroyed only after the lock has taken it out of its slot.
      const StatSeries* series = slot.series.load(std::memory_order_relaxed);
      visit(context, slot.user, ValueCountSeenFromAfar(*series));
    }
  }
}

void ReleaseAllSeries() noexcept {
  std::lock_guard<StaticLock> guard(tableLock);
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
  waitingHead = kNoSlot;
  unownedCandidates.count = 0;
  unownedCandidates.next = 0;
  unownedCandidates.scanTime = 0;
  creations.count.store(0, std::memory_order_relaxed);
  ForgetHandleKey();  // the next load, or the next creation, draws a new key
}

StatHandle HandleOfSlot(uint32_t slot, uint32_t generation) noexcept {
  std::lock_guard<StaticLock> guard(tableLock);
  DrawHandleKey();
  return static_cast<StatHandle>(
      HandleOfPacked(((generation % kGenerations) << kSlotBits) | (slot & kSlotMask)));
}

uint32_t SlotOfHandle(StatHandle handle) noexcept {
  return PackedOfHandle(static_cast<uint32_t>(handle)) & kSlotMask;
}

uint32_t GenerationOfHandle(StatHandle handle) noexcept {
  return PackedOfHandle(static_cast<uint32_t>(handle)) >> kSlotBits;
}

}  // namespace qal
