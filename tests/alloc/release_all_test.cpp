// Releasing everything at unload: every kind of series the library makes, and the table's chunks,
// go back to the heap, also a series that a call still holds (one that faulted and never let go).
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "boundary/handle_codec.h"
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

// After an unload the next key is another one, so a handle from before names nothing, even one
// this thread decoded last and whose slot (with its generation) holds a new series: the memo
// that still maps it to that slot is overruled by the slot's own handle.
TEST(ReleaseAllSeries, AHandleFromBeforeTheUnloadNamesNothing) {
  qal::ReleaseAllSeries();
  std::vector<StatHandle> before;
  for (int i = 0; i < 3; ++i) before.push_back(StatInit());
  const double v = 2.0;
  for (StatHandle h : before) ASSERT_EQ(StatAdd(&h, &v), 0);
  const uint32_t packed =
      (qal::GenerationOfHandle(before.back()) << qal::kSlotBits) | qal::SlotOfHandle(before.back());
  qal::ReleaseAllSeries();

  std::vector<StatHandle> after;
  for (int i = 0; i < 3; ++i) after.push_back(StatInit());  // the same slots and generations
  ASSERT_EQ(StatAdd(&after.back(), &v), 0);
  ASSERT_EQ(StatAdd(&after.back(), &v), 1);
  EXPECT_NE(after.back(), before.back());  // by a chance of 2^-32
  qal::lastDecoded = {static_cast<uint32_t>(before.back()), packed};
  EXPECT_EQ(StatCount(&before.back()), 0);
  EXPECT_EQ(StatCount(&after.back()), 2);
  for (StatHandle h : before) EXPECT_EQ(StatCount(&h), 0);
  for (StatHandle h : after) StatFree(&h);
  qal::ReleaseAllSeries();
  EXPECT_EQ(qal::test::LiveBlocks(), 0);
}

}  // namespace
