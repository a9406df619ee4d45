// Allocation failure, site by site: each scenario runs once for every allocation it makes, with
// that allocation failing. Every failing run must answer the neutral result (R6), leave each
// series involved exactly as it was (values, count, capacity, flags, caches, its own array) and
// hold no more blocks than before the call; the run in which no allocation fails must succeed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/heap.h"
#include "boundary/handle_table.h"
#include "qal_stat.h"
#include "series/series.h"
#include "series_snapshot.h"
#include "test_heap.h"

namespace {

using qal::test::SeriesSnapshot;
using qal::test::TakeSnapshot;

StatHandle NewSeries(int32_t capacity, const std::vector<double>& values) {
  const StatHandle h = StatInitEx(&capacity);
  for (double v : values) StatAdd(&h, &v);
  return h;
}

struct Scenario {
  std::string name;
  // Allocations the call makes when none fails.
  int sites;
  // Makes the series the call works on (with no failure armed).
  std::function<std::vector<StatHandle>()> setup;
  // Makes the call; true if it answered the neutral result. Releases whatever it created.
  std::function<bool(const std::vector<StatHandle>&)> call;
};

bool NeutralRecord(StatTimeStamp* record) {
  if (record == nullptr) return true;
  qal::Release(record);
  return false;
}

// A creation that must answer a new series of `count` values, or 0.
bool NeutralHandle(StatHandle h, int32_t count) {
  if (h == 0) return true;
  EXPECT_EQ(StatCount(&h), count);
  StatFree(&h);
  return false;
}

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> s;
  auto none = [] { return std::vector<StatHandle>{}; };
  s.push_back({"StatInit", 2, none, [](auto&) { return NeutralHandle(StatInit(), 0); }});
  for (int32_t capacity : {1, 5, 1000, 0, -3, INT32_MIN}) {
    s.push_back({"StatInitEx " + std::to_string(capacity), capacity > 0 ? 2 : 1, none,
                 [capacity](auto&) { return NeutralHandle(StatInitEx(&capacity), 0); }});
  }

  // Growth: a full series of capacity 4, a series made with no array, one grown twice already.
  struct Growth {
    const char* name;
    int32_t capacity;
    std::vector<double> values;
  };
  const Growth growths[] = {{"full at 4", 4, {1.0, -2.5, 3.0, 0.125}},
                            {"capacity 0", 0, {}},
                            {"capacity 0 grown to 4", 0, {7.0, 8.0, 9.0, 10.0}}};
  for (const Growth& g : growths) {
    auto setup = [g] { return std::vector<StatHandle>{NewSeries(g.capacity, g.values)}; };
    const int32_t n = static_cast<int32_t>(g.values.size());
    s.push_back({std::string("StatAdd growth, ") + g.name, 1, setup, [n](auto& h) {
                   const double v = 42.0;
                   const int32_t r = StatAdd(&h[0], &v);
                   if (StatCount(&h[0]) == n) return r == 0;
                   EXPECT_EQ(r, n);
                   return false;
                 }});
    s.push_back({std::string("StatAddTimeStamp growth, ") + g.name, 1, setup, [n](auto& h) {
                   const StatTimeStamp stamp{58000, 432000000};
                   const int32_t r = StatAddTimeStamp(&h[0], &stamp);
                   if (StatCount(&h[0]) == n) return r == 0;
                   EXPECT_EQ(r, n);
                   return false;
                 }});
  }

  s.push_back({"StatDuplicate of 5 values", 2,
               [] {
                 return std::vector<StatHandle>{NewSeries(8, {5, 1, 4, 2, 3})};
               },
               [](auto& h) { return NeutralHandle(StatDuplicate(&h[0]), 5); }});
  s.push_back({"StatDuplicate of an empty series", 1,
               [] { return std::vector<StatHandle>{NewSeries(8, {})}; },
               [](auto& h) { return NeutralHandle(StatDuplicate(&h[0]), 0); }});

  // The fit: at degree 0 the row table, the row, then the result's record and array; above it
  // first the table of distinct x, and after the rows four arrays for the screen's magnitudes,
  // the pivots and the coefficients, and three for the screen itself.
  for (int32_t degree : {0, 1, 3, 6}) {
    const int sites = degree == 0 ? 4 : degree + 12;
    auto setup = [] {
      return std::vector<StatHandle>{NewSeries(4, {1, 2, 3, 4, 5, 6, 7, 8}),
                                     NewSeries(32, {2, 3, 5, 7, 11, 13, 17, 19})};
    };
    // At degree 6 the screen, counting eight roundings in each power sum, cannot vouch for the
    // fit, and the fallback (eight arrays) confirms it.
    s.push_back(
        {"StatLS degree " + std::to_string(degree), degree == 6 ? sites + 8 : sites, setup,
         [degree](auto& h) { return NeutralHandle(StatLS(&h[0], &h[1], &degree), degree + 1); }});
    s.push_back(
        // y = x: from degree 3 the screen cannot vouch for the zero coefficients, and the
        // fallback confirms them.
        {"StatLS degree " + std::to_string(degree) + " of one series with itself",
         degree >= 3 ? sites + 8 : sites,
         [] {
           return std::vector<StatHandle>{NewSeries(0, {3, 1, 2, 5, 4, 8, 7, 6})};
         },
         [degree](auto& h) { return NeutralHandle(StatLS(&h[0], &h[0], &degree), degree + 1); }});
  }

  // The fallback: one array for its coefficients and seven for its own work (R, a point, the
  // scaled solution, term sizes, column norms, R's inverse, error bounds). A pivot below the
  // normal range takes it straight after the rows; x clustered at 10^7 after the screen.
  s.push_back(
      {"StatLS degree 1 with a pivot below the normal range", 18,
       [] {
         return std::vector<StatHandle>{NewSeries(4, {0, 1e-160, 2e-160}), NewSeries(4, {1, 2, 3})};
       },
       [](auto& h) {
         const int32_t degree = 1;
         return NeutralHandle(StatLS(&h[0], &h[1], &degree), 2);
       }});
  s.push_back({"StatLS degree 2 of x clustered at 1e7", 22,
               [] {
                 std::vector<double> x, y;
                 for (int i = 0; i < 12; ++i) {
                   const double t = i / 1024.0;
                   x.push_back(1e7 + t);
                   y.push_back(1 + t - 2 * t * t);
                 }
                 return std::vector<StatHandle>{NewSeries(4, x), NewSeries(4, y)};
               },
               [](auto& h) {
                 const int32_t degree = 2;
                 return NeutralHandle(StatLS(&h[0], &h[1], &degree), 3);
               }});

  // Each time-stamp result record. The series is unsorted and its caches empty, so a failed
  // call that still sorted it or filled its mean would show.
  auto unsorted = [] { return std::vector<StatHandle>{NewSeries(32, {3.5, 1.25, 2.75, -1.0})}; };
  s.push_back({"StatGetItemTimeStamp", 1, unsorted, [](auto& h) {
                 const int32_t index = 1;
                 return NeutralRecord(StatGetItemTimeStamp(&h[0], &index));
               }});
  s.push_back({"StatMeanTimeStamp", 1, unsorted,
               [](auto& h) { return NeutralRecord(StatMeanTimeStamp(&h[0])); }});
  s.push_back({"StatMedianTimeStamp", 1, unsorted,
               [](auto& h) { return NeutralRecord(StatMedianTimeStamp(&h[0])); }});
  s.push_back({"StatMeanTimeStamp of a bad handle", 1, none, [](auto&) {
                 const StatHandle bad = 0x7654321;
                 return NeutralRecord(StatMeanTimeStamp(&bad));
               }});
  return s;
}

TEST(AllocationFailure, EverySiteOfEveryScenario) {
  // The first creation in the process also allocates the handle table's first chunk; that site
  // has a test of its own below.
  const StatHandle first = StatInit();
  StatFree(&first);
  for (const Scenario& scenario : Scenarios()) {
    SCOPED_TRACE(scenario.name);
    int reached = 0;
    for (int n = 1; n <= scenario.sites + 2; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
      const std::vector<StatHandle> handles = scenario.setup();
      for (StatHandle h : handles) ASSERT_NE(h, 0);
      std::vector<SeriesSnapshot> before;
      for (StatHandle h : handles) before.push_back(TakeSnapshot(h));
      const int64_t blocks = qal::test::LiveBlocks();

      qal::test::FailAllocation(static_cast<uint64_t>(n));
      const bool neutral = scenario.call(handles);
      const bool failed = qal::test::FailureHappened();
      qal::test::FailAllocation(0);

      if (failed) {
        reached = n;
        EXPECT_TRUE(neutral);
        for (size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(TakeSnapshot(handles[i]), before[i]);
        EXPECT_EQ(qal::test::LiveBlocks(), blocks);
      } else {
        EXPECT_FALSE(neutral) << "the call failed with no allocation failing";
      }
      for (StatHandle h : handles) StatFree(&h);
      if (!failed) break;
    }
    EXPECT_EQ(reached, scenario.sites) << "allocations made by the call";
  }
}

// An array that cannot be allocated, or whose size overflows, makes no series and leaves nothing
// allocated (C2). Only the core is asked for such an array: a duplicate or a fit's result
// reserves exactly the values it holds.
TEST(AllocationFailure, ImpossibleArrayAllocatesNothing) {
  for (int32_t capacity : {INT32_MAX, INT32_MAX / 2 + 1, 1 << 28}) {
    const int64_t blocks = qal::test::LiveBlocks();
    EXPECT_EQ(qal::CreateSeries(capacity), nullptr) << capacity;
    EXPECT_EQ(qal::test::LiveBlocks(), blocks) << capacity;
  }
}

// StatInitEx takes its capacity as a hint (C2): it reserves at most 65,536 values, and the series
// grows by doubling from there.
TEST(AllocationFailure, CapacityIsAHint) {
  struct Case {
    int32_t requested;
    int32_t reserved;
  };
  const StatHandle first = StatInit();  // the table's first chunk, so that only series count
  for (const Case c :
       {Case{INT32_MAX, 65536}, Case{INT32_MAX / 2 + 1, 65536}, Case{1 << 28, 65536},
        Case{65537, 65536}, Case{65536, 65536}, Case{65535, 65535}, Case{1000, 1000}}) {
    SCOPED_TRACE(c.requested);
    const int64_t blocks = qal::test::LiveBlocks();
    const StatHandle h = StatInitEx(&c.requested);
    ASSERT_NE(h, 0);
    EXPECT_EQ(qal::test::LiveBlocks(), blocks + 2);
    const qal::StatSeries* series = qal::LookupSeries(h);
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->capacity, c.reserved);
    for (int32_t k = 0; k <= c.reserved; ++k) {
      const double v = k;
      ASSERT_EQ(StatAdd(&h, &v), k);
    }
    EXPECT_EQ(series->capacity, 2 * c.reserved);
    StatFree(&h);
    EXPECT_EQ(qal::test::LiveBlocks(), blocks);
  }
  StatFree(&first);
}

// The handle table grows by chunks of 4,096 slots, allocated when a creation first needs a slot
// in them. At a chunk boundary, the creation that needs the new chunk fails cleanly when the
// chunk (or any allocation before it) cannot be made, and succeeds once allocations succeed
// again. Each kind of creation meets a boundary of its own.
TEST(AllocationFailure, HandleTableChunk) {
  struct Creator {
    const char* name;
    uint64_t sites;  // allocations of the creation itself, the chunk not counted
    std::function<StatHandle(StatHandle)> create;
  };
  const Creator creators[] = {
      {"StatInitEx 0", 1,
       [](StatHandle) {
         const int32_t zero = 0;
         return StatInitEx(&zero);
       }},
      {"StatInit", 2, [](StatHandle) { return StatInit(); }},
      {"StatDuplicate", 2, [](StatHandle source) { return StatDuplicate(&source); }},
      {"StatLS degree 1", 13, [](StatHandle source) {
         const int32_t degree = 1;
         return StatLS(&source, &source, &degree);
       }}};
  const StatHandle source = NewSeries(4, {1.0, 2.0, 4.0});
  ASSERT_NE(source, 0);
  std::vector<StatHandle> live;
  const int32_t zero = 0;
  for (const Creator& creator : creators) {
    SCOPED_TRACE(creator.name);
    bool tested = false;
    // Fresh slots are handed out in order (while few stand free), so filling the table with
    // live series reaches the last slot of a chunk within 4,096 creations.
    for (int attempt = 0; attempt < 3 * 4096 && !tested; ++attempt) {
      live.push_back(StatInitEx(&zero));
      ASSERT_NE(live.back(), 0);
      const uint32_t slot = qal::SlotOfHandle(live.back());
      if ((slot + 1) % 4096 != 0) continue;

      const int64_t before = qal::test::LiveBlocks();
      for (uint64_t n = 1;; ++n) {
        qal::test::FailAllocation(n);
        const StatHandle h = creator.create(source);
        const bool failed = qal::test::FailureHappened();
        qal::test::FailAllocation(0);
        if (failed) {
          EXPECT_EQ(h, 0) << "allocation " << n;
          EXPECT_EQ(qal::test::LiveBlocks(), before) << "allocation " << n;
          continue;
        }
        ASSERT_NE(h, 0);
        live.push_back(h);
        // Only a creation that took the first slot of a new chunk tests the chunk.
        if (qal::SlotOfHandle(h) == slot + 1) {
          tested = true;
          EXPECT_EQ(n, creator.sites + 2) << "the chunk is the last allocation";
          // The table keeps its chunk for good; the series holds its record and array.
          EXPECT_EQ(qal::test::LiveBlocks(), before + (creator.sites > 1 ? 2 : 1) + 1);
        }
        break;
      }
    }
    EXPECT_TRUE(tested);
  }
  for (StatHandle h : live) StatFree(&h);
  StatFree(&source);
}

}  // namespace
