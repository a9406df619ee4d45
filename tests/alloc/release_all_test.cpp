// Releasing everything at unload: every kind of series the library makes, and the table's chunks,
// go back to the heap, also a series that a call still holds (one that faulted and never let go).
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "boundary/handle_table.h"
#include "qal_stat.h"
#include "test_heap.h"

namespace {

TEST(ReleaseAllSeries, ReturnsEveryBlockAndStartsAfresh) {
  ASSERT_EQ(qal::test::LiveBlocks(), 0);
  std::vector<StatHandle> made;
  const StatHandle x = StatInit();
  const StatHandle y = StatInit();
  for (int k = 0; k < 100; ++k) {  // grown past its first array
    const double vx = k, vy = 3.0 * k * k - 1.0;
    StatAdd(&x, &vx);
    StatAdd(&y, &vy);
  }
  const int32_t zero = 0, huge = 1 << 20, degree = 2;
  made = {x, y, StatInitEx(&zero), StatInitEx(&huge), StatDuplicate(&x), StatLS(&x, &y, &degree)};
  for (StatHandle h : made) ASSERT_NE(h, 0);
  // A hold that is never let go, as a call that faulted leaves it.
  alignas(qal::SeriesHold) unsigned char stuck[sizeof(qal::SeriesHold)];
  new (stuck) qal::SeriesHold(x);
  ASSERT_EQ(StatCount(&x), 0) << "the series is not held";
  ASSERT_GT(qal::test::LiveBlocks(), 0);

  qal::ReleaseAllSeries();
  EXPECT_EQ(qal::test::LiveBlocks(), 0);
  for (StatHandle h : made) EXPECT_EQ(StatCount(&h), 0);

  const StatHandle again = StatInit();
  ASSERT_NE(again, 0);
  const double v = 1.5;
  EXPECT_EQ(StatAdd(&again, &v), 0);
  EXPECT_EQ(StatCount(&again), 1);
  StatFree(&again);
  qal::ReleaseAllSeries();
  EXPECT_EQ(qal::test::LiveBlocks(), 0);
}

}  // namespace
