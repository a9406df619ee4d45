// A StatFree that comes while another call holds the series: the handle dies at once, and the
// series is freed after the holder has let go (at the next creation or free), never under it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

#include "boundary/handle_table.h"
#include "qal_stat.h"
#include "test_heap.h"

namespace {

StatHandle SeriesOf(std::initializer_list<double> values) {
  const StatHandle h = StatInit();
  for (double v : values) StatAdd(&h, &v);
  return h;
}

// Frees the series that wait for their holders, as any creation or free does.
void TableActivity() {
  const StatHandle h = StatInit();
  StatFree(&h);
}

TEST(HeldFree, HandleDiesAtOnceSeriesAfterTheHolderLetsGo) {
  TableActivity();  // the table's first chunk, so that only series count below
  const int64_t baseline = qal::test::LiveBlocks();
  const StatHandle h = SeriesOf({1.0, 2.0, 3.0});
  const StatHandle other = SeriesOf({4.0});
  {
    const qal::SeriesHold hold(h);
    ASSERT_NE(hold.series(), nullptr);
    EXPECT_EQ(StatFree(&h), 0);
    // Dead for every call from now on, while the holder still reads its values.
    EXPECT_EQ(StatCount(&h), 0);
    EXPECT_EQ(qal::LookupSeries(h), nullptr);
    EXPECT_EQ(StatFree(&h), 0);
    EXPECT_EQ(hold.series()->count, 3);
    EXPECT_EQ(hold.series()->items[2], 3.0);
    TableActivity();
    EXPECT_EQ(hold.series()->items[2], 3.0) << "freed under its holder";
  }
  EXPECT_EQ(StatCount(&h), 0);
  EXPECT_EQ(StatCount(&other), 1);
  TableActivity();
  StatFree(&other);
  EXPECT_EQ(qal::test::LiveBlocks(), baseline);
}

// A holder that never lets go (a call that faulted inside) keeps its series until unload.
TEST(HeldFree, SeriesOfAHolderThatNeverLetsGoIsFreedAtUnload) {
  const StatHandle h = SeriesOf({1.0});
  alignas(qal::SeriesHold) unsigned char stuck[sizeof(qal::SeriesHold)];
  new (stuck) qal::SeriesHold(h);
  EXPECT_EQ(StatFree(&h), 0);
  TableActivity();
  EXPECT_EQ(StatCount(&h), 0);
  EXPECT_GT(qal::test::LiveBlocks(), 0);
  qal::ReleaseAllSeries();
  EXPECT_EQ(qal::test::LiveBlocks(), 0);
}

// One thread names the series over and over while another frees it once: whenever the free
// comes, nothing is left behind once the reader stops.
TEST(HeldFree, FreeWhileAnotherThreadNamesTheSeries) {
  TableActivity();
  const int64_t baseline = qal::test::LiveBlocks();
  for (int round = 0; round < 200; ++round) {
    const StatHandle h = SeriesOf({1.0, 2.0});
    std::atomic<bool> stop{false};
    std::thread reader([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        const int32_t n = StatCount(&h);
        ASSERT_TRUE(n == 0 || n == 2);
      }
    });
    for (int spin = 0; spin < round * 10; ++spin) std::this_thread::yield();
    StatFree(&h);
    stop = true;
    reader.join();
    EXPECT_EQ(StatCount(&h), 0);
    TableActivity();
  }
  EXPECT_EQ(qal::test::LiveBlocks(), baseline);
}

}  // namespace
