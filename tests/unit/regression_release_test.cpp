// What the fit takes from the heap and gives back: the row table, then each row, then the
// result series only after both elimination passes; nothing for rejected input; everything
// back when any one allocation fails.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "qal_stat.h"
#include "fit/fit.h"
#include "regression_support.h"
#include "regression_test_heap.h"

namespace qal::test {
namespace {

// The blocks of a degree-n fit, in order: the table of n + 1 row addresses, n + 1 rows of n + 2
// extended values, then (for a solved system) the result record and its n + 1 values.
std::vector<std::size_t> WorkBlocks(int32_t n) {
  std::vector<std::size_t> sizes = {static_cast<std::size_t>(n + 1) * sizeof(long double*)};
  sizes.insert(sizes.end(), n + 1, static_cast<std::size_t>(n + 2) * sizeof(long double));
  return sizes;
}

std::vector<std::size_t> SolvedBlocks(int32_t n) {
  std::vector<std::size_t> sizes = WorkBlocks(n);
  sizes.push_back(sizeof(StatSeries));
  sizes.push_back(static_cast<std::size_t>(n + 1) * sizeof(double));
  return sizes;
}

struct Traced {
  const char* name;
  std::vector<double> x;
  std::vector<double> y;
  int32_t degree;
  bool solved;
};

const Traced kTraced[] = {
    {"degree 0", {5, 6, 7}, {1, 2, 4}, 0, true},
    {"line", {1, 2, 3, 4}, {3, 5, 7, 9}, 1, true},
    {"parabola", {0, 1, 2, 3, 4}, {2, 0, 0, 2, 6}, 2, true},
    {"degree 5", {0, 1, 2, 3, 4, 5, 6}, {1, 0, 2, 0, 3, 0, 4}, 5, true},
    {"singular in the upward pass", {2, 2, 2}, {1, 2, 3}, 1, false},
    {"singular in the forward pass", {0, 0, 0}, {1, 2, 3}, 2, false},
    {"two empty series, degree 1", {}, {}, 1, false},
};

TEST(FitHeap, TableThenRowsThenResultAfterBothPasses) {
  for (const Traced& c : kTraced) {
    SCOPED_TRACE(c.name);
    SeriesPtr x = MakeSeries(c.x), y = MakeSeries(c.y);
    const std::size_t before = LiveBlocks();
    TakeAllocationSizes();
    SeriesPtr fit(FitPolynomial(*x, *y, c.degree));
    EXPECT_EQ(TakeAllocationSizes(), c.solved ? SolvedBlocks(c.degree) : WorkBlocks(c.degree));
    ASSERT_EQ(fit != nullptr, c.solved);
    if (fit != nullptr) {
      EXPECT_EQ(LiveBlocks(), before + 2);
      EXPECT_TRUE(IsLiveBlock(fit.get()));
      EXPECT_TRUE(IsLiveBlock(fit->items));
    } else {
      EXPECT_EQ(LiveBlocks(), before);
    }
  }
}

// Each allocation of the fit fails in turn: no series, nothing left behind.
TEST(FitHeap, EveryFailedAllocationReleasesEverything) {
  for (const Traced& c : kTraced) {
    SCOPED_TRACE(c.name);
    SeriesPtr x = MakeSeries(c.x), y = MakeSeries(c.y);
    const std::size_t allocations =
        (c.solved ? SolvedBlocks(c.degree) : WorkBlocks(c.degree)).size();
    const std::size_t before = LiveBlocks();
    for (std::size_t k = 0; k < allocations; ++k) {
      FailingAllocation failing(static_cast<long>(k));
      EXPECT_EQ(FitPolynomial(*x, *y, c.degree), nullptr) << "allocation " << k << " failed";
      EXPECT_EQ(LiveBlocks(), before) << "allocation " << k << " failed";
    }
  }
}

// Input rejected by the guards costs no allocation at all, hostile degrees included.
TEST(FitHeap, RejectedInputAllocatesNothing) {
  const struct {
    const char* name;
    std::vector<double> x, y;
    int32_t degree;
  } cases[] = {
      {"degree -1", {1, 2, 3}, {1, 2, 3}, -1},
      {"lowest degree", {1, 2, 3}, {1, 2, 3}, INT32_MIN},
      {"degree one past the bound", {1, 2, 3}, {1, 2, 3}, kMaxFitDegree + 1},
      {"highest degree", {1, 2, 3}, {1, 2, 3}, INT32_MAX},
      {"lengths 3 and 4", {1, 2, 3}, {1, 2, 3, 4}, 1},
      {"two empty series, degree 0", {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SeriesPtr x = MakeSeries(c.x), y = MakeSeries(c.y);
    TakeAllocationSizes();
    EXPECT_EQ(FitPolynomial(*x, *y, c.degree), nullptr);
    EXPECT_TRUE(TakeAllocationSizes().empty());
  }
}

// The largest degree takes its 64 MiB in 2,048 blocks and gives them all back.
TEST(FitHeap, LargestDegreeReleasesItsWorkMatrix) {
  SeriesPtr x = MakeSeries({2, 2, 2}), y = MakeSeries({1, 2, 3});
  const std::size_t before = LiveBlocks();
  TakeAllocationSizes();
  EXPECT_EQ(FitPolynomial(*x, *y, kMaxFitDegree), nullptr);
  EXPECT_EQ(TakeAllocationSizes(), WorkBlocks(kMaxFitDegree));
  EXPECT_EQ(LiveBlocks(), before);
  // Memory running out halfway through the rows.
  FailingAllocation failing(1000);
  EXPECT_EQ(FitPolynomial(*x, *y, kMaxFitDegree), nullptr);
  EXPECT_EQ(LiveBlocks(), before);
}

// Through the exported layer, including the handle for the result: handle 0, nothing left.
TEST(FitHeap, ExportedFitFailsCleanly) {
  Handle x({0, 1, 2, 3, 4}), y({2, 0, 0, 2, 6});
  const int32_t two = 2;
  {
    Handle warmUp(StatLS(x.get(), y.get(), &two));  // the handle table has room from now on
    ASSERT_NE(warmUp.value(), 0);
  }
  const std::size_t before = LiveBlocks();
  TakeAllocationSizes();
  {
    Handle fit(StatLS(x.get(), y.get(), &two));
    ASSERT_NE(fit.value(), 0);
  }
  const std::size_t allocations = TakeAllocationSizes().size();
  ASSERT_EQ(allocations, SolvedBlocks(2).size());
  for (std::size_t k = 0; k < allocations; ++k) {
    FailingAllocation failing(static_cast<long>(k));
    EXPECT_EQ(StatLS(x.get(), y.get(), &two), 0) << "allocation " << k << " failed";
    EXPECT_EQ(LiveBlocks(), before) << "allocation " << k << " failed";
  }
  Handle fit(StatLS(x.get(), y.get(), &two));
  EXPECT_EQ(fit.Items(), (std::vector<double>{2.0, -3.0, 1.0}));
}

}  // namespace
}  // namespace qal::test
