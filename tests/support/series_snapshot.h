// Everything a series record holds, taken through its handle, to show that a call changed
// nothing: count, capacity, flags, the cached values (as bits), the address of its own array
// and the values stored in it.
#ifndef QAL_TESTS_SUPPORT_SERIES_SNAPSHOT_H
#define QAL_TESTS_SUPPORT_SERIES_SNAPSHOT_H

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "bits.h"
#include "boundary/handle_table.h"
#include "qal_stat.h"
#include "series/series.h"

namespace qal::test {

struct SeriesSnapshot {
  bool live = false;
  int32_t count = 0, capacity = 0, sorted = 0, meanValid = 0, sumSqValid = 0;
  uint64_t mean = 0, minimum = 0, maximum = 0, sumSq = 0;
  const double* items = nullptr;
  std::vector<uint64_t> values;

  bool operator==(const SeriesSnapshot&) const = default;
};

inline SeriesSnapshot TakeSnapshot(StatHandle handle) {
  SeriesSnapshot s;
  const qal::StatSeries* record = qal::LookupSeries(handle);
  if (record == nullptr) return s;
  s.live = true;
  s.count = record->count;
  s.capacity = record->capacity;
  s.sorted = record->sorted;
  s.meanValid = record->meanValid;
  s.sumSqValid = record->sumSqValid;
  s.mean = Bits(record->mean);
  s.minimum = Bits(record->minimum);
  s.maximum = Bits(record->maximum);
  s.sumSq = Bits(record->sumSq);
  s.items = record->items;
  for (int32_t k = 0; k < record->count; ++k) s.values.push_back(Bits(record->items[k]));
  return s;
}

inline std::ostream& operator<<(std::ostream& out, const SeriesSnapshot& s) {
  out << "{live " << s.live << ", count " << s.count << ", capacity " << s.capacity << ", flags "
      << s.sorted << s.meanValid << s.sumSqValid << ", items " << s.items << ", values";
  for (uint64_t v : s.values) out << ' ' << std::hex << v << std::dec;
  return out << '}';
}

}  // namespace qal::test

#endif
