#include "stats/sort.h"

#include <algorithm>
#include <cmath>

namespace qal {

int CompareItems(const double& a, const double& b) noexcept {
  if (a > b) return 1;
  if (a == b) return 0;
  return -1;
}

// Moves every NaN behind the other values, keeping the other values' order; answers how many
// values are not NaN. A sort is then handed only values that compare as a strict weak order.
static int32_t GatherNansAtEnd(double* items, int32_t count) noexcept {
  int32_t kept = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (!std::isnan(items[k])) {
      if (kept != k) std::swap(items[kept], items[k]);
      ++kept;
    }
  }
  return kept;
}

int32_t SortSeries(StatSeries& series) noexcept {
  if (series.sorted) return series.count;
  if (series.count > 1) {
    const int32_t ordered = GatherNansAtEnd(series.items, series.count);
    std::sort(series.items, series.items + ordered);
  }
  series.sorted = 1;
  return series.count;
}

long double Median(StatSeries& series) noexcept {
  if (series.count == 0) return 0.0L;
  SortSeries(series);
  const int32_t half = series.count / 2;
  if (series.count % 2 != 0) return series.items[half];
  // The sum in extended cannot overflow: two largest doubles give their own value back.
  const long double sum = static_cast<long double>(series.items[half - 1]) +
                          static_cast<long double>(series.items[half]);
  return sum * 0.5L;
}

}  // namespace qal
