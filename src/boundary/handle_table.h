// The only way from a 32-bit integer that SQL hands back to a series.
//
// A handle is a packed slot number (low kSlotBits bits) and the slot's generation (the high bits)
// enciphered with a published block cipher, Speck32/64, under a 64-bit key drawn from the
// system's random source at each load of the module (boundary/handle_codec.h). Handles are
// neither sequential nor the same from one load to the next, and forging one from one's own
// handles is infeasible; what is left is guessing, and a guessed integer names a live series with
// a chance of live/2^32 per probe. A PSQL loop on one connection probes 100,000 to 250,000
// integers a second through the legacy module, so a sweep of all 2^32 takes 5 to 12 hours (less
// with several connections), and with L series live the first hit comes after about 2^32/L
// probes (20 to 40 seconds with a thousand). That limits guessing; it does not
// isolate: the legacy interface tells the library nothing about its caller, so any session that
// learns or hits a handle can use it. On a server shared with users one does not trust, the UDR
// module, whose series only their owner reaches, is the one to use.
// Slots live in fixed chunks that never move, so a lookup is the thread's memo of the handle it
// decoded last (or the cipher's 22 rounds), two atomic loads and a comparison, with no lock.
// Creation and release take a short lock.
//
// A call on a series must hold it for its whole duration: another session's StatFree, StatClear
// or StatAdd on the same handle would otherwise free or move the array under it. Each slot has
// an in-use flag, taken by SeriesHold with one atomic exchange and never waited for: a call that
// finds the series held by another call answers the neutral result (R8). A StatFree that finds it
// held kills the handle at once and leaves the series to be freed once the holder has let go (by
// the next creation or free). A call that faults inside (possible only through a declaration that
// passes something other than an address) never lets go: when the host survives the fault, as a
// Firebird server does, that series stays held, answering neutrally, until the module is unloaded.
// Freed slots wait in a FIFO queue and are reused oldest-first, only while more than
// kReuseReserve stand free, each reuse with the next generation: a stale handle does not come
// back as someone else's new series until its slot has been reissued kGenerations times.
// When no fresh slot is left and no more than kReuseReserve stand free, a creation reclaims the
// series that has gone longest without a call naming it (each hold stamps its slot with the
// table's creation count) and makes the new series in that slot with the next generation.
//
// A series may have an owner (the UDR module gives each attachment one): only a call made for
// that owner finds it, any other caller is answered as for a dead handle, and all of an owner's
// series can be freed at once. The legacy module has no caller identity and passes no owner
// (nullptr), which finds exactly the series made without one.
//
// An owner may belong to a user (the UDR module makes one per user name, shared by that user's
// attachments), which caps the user's live series: a creation for a user at that cap, or when the
// table is full, reclaims the user's own longest-unused series, and answers 0 if the user has
// none that it can take. It never reclaims another user's series. Series without a user (the
// legacy module's) reclaim among themselves when the table is full, as a group of their own.
#ifndef QAL_BOUNDARY_HANDLE_TABLE_H
#define QAL_BOUNDARY_HANDLE_TABLE_H

#include <atomic>
#include <cstdint>

#include "base/byte_budget.h"
#include "qal_stat.h"
#include "series/series.h"

namespace qal {

inline constexpr int kSlotBits = 20;
inline constexpr uint32_t kSlotCount = uint32_t{1} << kSlotBits;  // slot 0 is never issued
inline constexpr uint32_t kGenerations = uint32_t{1} << (32 - kSlotBits);
inline constexpr uint32_t kReuseReserve = 1024;

// The oldest series of one reclaim group as a scan found them, kept for the reclaims that
// follow, so that a full group is scanned once per kCount reclaims, not at every creation.
// Under the table lock.
struct ReclaimCandidates {
  static constexpr uint32_t kCount = 1024;
  struct Candidate {
    uint32_t age;  // creations since its last use, at the scan
    uint32_t index;
  };
  Candidate entries[kCount] = {};
  uint32_t count = 0;
  uint32_t next = 0;
  uint32_t scanTime = 0;  // the creation count at the scan
};

// One user's share of the table across all of its owners: its bytes (a budget inside the
// process's) and the cap on its live series. It must outlive every series made for it, those
// waiting for a holder to let go included (the UDR module keeps its users until it is unloaded).
struct SeriesUser {
  SeriesUser(uint64_t byteLimit, uint32_t seriesLimit) noexcept
      : bytes(&ProcessBudget(), byteLimit), seriesLimit(seriesLimit) {}
  SeriesUser(const SeriesUser&) = delete;
  SeriesUser& operator=(const SeriesUser&) = delete;

  ByteBudget bytes;
  const uint32_t seriesLimit;
  // Guarded by the table lock: the live series, linked through their slots, and their number.
  uint32_t firstSlot = 0;  // 0: none
  uint32_t liveSeries = 0;
  ReclaimCandidates candidates;
};

// The series one caller identity made. The table links them through their slots, under its
// lock, so that they can be freed together; the owner must outlive its series (DestroyOwnedBy).
struct SeriesOwner {
  uint32_t firstSlot = 0;      // 0: none
  SeriesUser* user = nullptr;  // set before the owner's first series, never changed after
};

// The budget that the series of `owner` are charged to: its user's, else the process's.
inline ByteBudget* BudgetOf(const SeriesOwner* owner) noexcept {
  return owner != nullptr && owner->user != nullptr ? &owner->user->bytes : &ProcessBudget();
}

// Gives `series` a handle, owned by `owner` (nullptr: no owner); 0 (and `series` still the
// caller's) when its slot's chunk cannot be allocated or no series that may be reclaimed is
// free of calls. When the table is full, or the owner's user is at its series cap, the
// longest-unused series of the same user (or of the series without user) is freed to make room.
StatHandle RegisterSeries(StatSeries* series, SeriesOwner* owner = nullptr) noexcept;
// The live series that `handle` names, or nullptr for any other integer. Takes no hold on it:
// for callers that alone use the table (tests); the entry points use SeriesHold.
StatSeries* LookupSeries(StatHandle handle, const SeriesOwner* owner = nullptr) noexcept;
// Retires `handle` and gives its series back to the caller to destroy; nullptr if the handle
// names no live series of `owner`, or if a call holds it at this moment: then the handle is dead
// from now on and the table frees the series after that call has let go.
StatSeries* UnregisterSeries(StatHandle handle, const SeriesOwner* owner = nullptr) noexcept;
// Retires and destroys every series of `owner`, which no call may be using for that owner any
// more (the UDR module calls it when the attachment's last function has been released); the
// owner may then be destroyed. Returns the number freed. A series that a call still holds has
// its handle killed and is freed after that call lets go, as UnregisterSeries does.
uint32_t DestroyOwnedBy(SeriesOwner& owner) noexcept;
// The number of series not yet freed: the live ones and those waiting for their holder to let go
// (for tests and diagnostics, not for the calls).
uint32_t LiveSeriesCount() noexcept;
// The slots a creation can still take without reclaiming a series (for tests and diagnostics).
uint32_t UnusedSlots() noexcept;
// The live series of `user` (those its owners can name).
uint32_t LiveSeriesOf(const SeriesUser& user) noexcept;

// Calls visit(context, user, values) for every live series (user nullptr for one without), with
// the number of values it holds at that moment. The table is walked a few thousand slots at a
// time under its lock, so that a walk holds up creations only briefly; `visit` runs under the
// lock and must neither block nor call the table. Series made or freed during the walk may or
// may not be seen.
void VisitLiveSeries(void (*visit)(void* context, const SeriesUser* user, int32_t values),
                     void* context) noexcept;

// Destroys every series the table names, releases the table's chunks and leaves the table as it
// was at load, so a later creation may issue an old handle again. Only for when no call can be
// running or start, and no owner is left: the module's unload (a destructor at dlclose, DllMain
// at DLL_PROCESS_DETACH).
void ReleaseAllSeries() noexcept;

// The handle that names `slot` in `generation` under this load's key, and the slot and
// generation a handle names (for tests that walk the handle space).
StatHandle HandleOfSlot(uint32_t slot, uint32_t generation) noexcept;
uint32_t SlotOfHandle(StatHandle handle) noexcept;
uint32_t GenerationOfHandle(StatHandle handle) noexcept;

// A call's hold on the live series that a handle names, for as long as this object lives;
// series() is nullptr when the handle names no live series of `owner` or another call holds it.
class SeriesHold {
 public:
  explicit SeriesHold(StatHandle handle, const SeriesOwner* owner = nullptr) noexcept;
  ~SeriesHold() {
    if (inUse_ != nullptr) inUse_->store(0, std::memory_order_release);
  }
  SeriesHold(const SeriesHold&) = delete;
  SeriesHold& operator=(const SeriesHold&) = delete;

  StatSeries* series() const noexcept { return series_; }

 private:
  std::atomic<uint32_t>* inUse_ = nullptr;
  StatSeries* series_ = nullptr;
};

}  // namespace qal

#endif
