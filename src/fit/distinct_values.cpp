/*
 * Collects distinct values in a table searched linearly, and stops reading the series once enough
 * are found.
 */
#include "fit/distinct_values.h"

#include "fit/heap_array.h"

namespace qal {

bool HasDistinctValues(const StatSeries& series, int32_t wanted) noexcept {
  if (series.count < wanted) return false;
  HeapArray<double> seen;
  if (!seen.Allocate(static_cast<std::size_t>(wanted))) return false;
  int32_t found = 0;
  for (int32_t k = 0; k < series.count && found < wanted; ++k) {
    const double value = series.items[k];
    bool known = false;
    for (int32_t i = 0; i < found && !known; ++i) known = seen[i] == value;
    // The outer loop's test of found against wanted keeps this write inside the table.
    if (!known) seen[found++] = value;
  }
  return found == wanted;
}

}  // namespace qal
