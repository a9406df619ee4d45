// The only way from a 32-bit integer that SQL hands back to a series.
//
// A handle packs a slot number (low kSlotBits bits) and the slot's generation (the high bits).
// Slots live in fixed chunks that never move, so a lookup is a split of the integer, one bounds
// check, two atomic loads and a comparison, with no lock. Creation and release take a short lock.
// Freed slots wait in a FIFO queue and are reused oldest-first, only while more than
// kReuseReserve stand free, each reuse with the next generation: a stale handle does not come
// back as someone else's new series until its slot has been reissued kGenerations times.
#ifndef QAL_SERIES_HANDLE_TABLE_H
#define QAL_SERIES_HANDLE_TABLE_H

#include <cstdint>

#include "qal_stat.h"
#include "series/series.h"

namespace qal {

inline constexpr int kSlotBits = 20;
inline constexpr uint32_t kSlotCount = uint32_t{1} << kSlotBits;  // slot 0 is never issued
inline constexpr uint32_t kGenerations = uint32_t{1} << (32 - kSlotBits);
inline constexpr uint32_t kReuseReserve = 1024;

// Gives `series` a handle; 0 (and `series` still the caller's) when the table is full or its
// next chunk cannot be allocated.
StatHandle RegisterSeries(StatSeries* series) noexcept;
// The live series that `handle` names, or nullptr for any other integer.
StatSeries* LookupSeries(StatHandle handle) noexcept;
// Retires `handle` and gives its series back to the caller to destroy; nullptr if the handle
// names no live series.
StatSeries* UnregisterSeries(StatHandle handle) noexcept;

}  // namespace qal

#endif
