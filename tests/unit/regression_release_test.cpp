// What the fit takes from the heap and gives back: the table of distinct x, the normal
// equations' rows, the screen's and the fallback's work memory, and the result series last;
// nothing for rejected input; everything back when any one allocation fails.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fit/fit.h"
#include "qal_stat.h"
#include "same_bits.h"
#include "test_heap.h"
#include "test_series.h"

namespace qal::test {
namespace {

constexpr std::size_t kExtended = sizeof(qal::Extended);

std::size_t Extended(std::size_t count) {
  return count * kExtended;
}

// The blocks a degree-n fit takes, in order, by how far it gets.
enum class Path {
  kUndetermined,      // fewer distinct x than coefficients, found by the table of distinct values
  kSingular,          // the normal equations cancel, and the fallback cannot determine the fit
  kSound,             // the screen trusts the normal equations
  kSingularFallback,  // the normal equations cancel; the fallback answers
  kScreenedFallback,  // the screen doubts the solution; the fallback answers
};

bool Solved(Path path) {
  return path != Path::kUndetermined && path != Path::kSingular;
}

std::vector<std::size_t> Blocks(int32_t n, Path path) {
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  std::vector<std::size_t> sizes;
  auto add = [&](std::size_t bytes, std::size_t times = 1) {
    sizes.insert(sizes.end(), times, bytes);
  };
  if (n > 0) add(size * sizeof(double));  // the table of distinct x
  if (path == Path::kUndetermined) return sizes;
  add(size * sizeof(qal::Extended*));  // the row table
  add(Extended(size + 1), size);       // the rows
  if (n > 0) {
    add(Extended(2 * size - 1));  // magnitudes of the power sums
    add(Extended(size));          // the size below which a coefficient is negligible
    add(static_cast<std::size_t>(n) * sizeof(int32_t));  // the pivots
    add(size * sizeof(double));                          // the coefficients of the normal equations
    if (path == Path::kSound || path == Path::kScreenedFallback) add(Extended(size), 3);  // screen
    if (path != Path::kSound) {
      add(Extended(size));                   // the fallback's coefficients
      add(Extended(size * (size + 3) / 2));  // R and Q^T y, an upper triangle
      add(Extended(size + 1));               // one point's powers
      add(Extended(size), 3);                // scaled solution, term sizes, column norms
      add(Extended(size * (size + 1) / 2));  // the inverse of R
      add(Extended(size));                   // error bounds
    }
  }
  if (Solved(path)) {
    add(sizeof(StatSeries));
    add(size * sizeof(double));
  }
  return sizes;
}

struct Traced {
  const char* name;
  std::vector<double> x;
  std::vector<double> y;
  int32_t degree;
  Path path;
};

// x clustered at `centre` with a spread of a hundredth, exactly on a line or a parabola in
// t = x - centre.
std::vector<double> Clustered(double centre) {
  std::vector<double> x;
  for (int i = 0; i < 12; ++i) x.push_back(centre + i / 1024.0);
  return x;
}

std::vector<double> OnACurve(const std::vector<double>& x, double centre, double square) {
  std::vector<double> y;
  for (double v : x) {
    const double t = v - centre;
    y.push_back(5 + 3 * t + square * t * t);
  }
  return y;
}

// 10^5 points evenly spread over [offset, offset + spread), on y = 2 + x / 2.
std::vector<double> Spread(double offset, double spread) {
  std::vector<double> x;
  for (int k = 0; k < 100000; ++k) x.push_back(offset + spread * k / 100000);
  return x;
}

std::vector<double> OnALine(const std::vector<double>& x) {
  std::vector<double> y;
  for (double v : x) y.push_back(2 + v / 2);
  return y;
}

const Traced kTraced[] = {
    {"degree 0", {5, 6, 7}, {1, 2, 4}, 0, Path::kSound},
    {"line", {1, 2, 3, 4}, {3, 5, 7, 9}, 1, Path::kSound},
    {"parabola", {0, 1, 2, 3, 4}, {2, 0, 0, 2, 6}, 2, Path::kSound},
    {"degree 5", {0, 1, 2, 3, 4, 5, 6}, {1, 0, 2, 0, 3, 0, 4}, 5, Path::kSound},
    {"x all equal", {2, 2, 2}, {1, 2, 3}, 1, Path::kUndetermined},
    {"x all zero", {0, 0, 0}, {1, 2, 3}, 2, Path::kUndetermined},
    {"NaN among x", {1, 2, std::nan("")}, {1, 2, 3}, 1, Path::kSingular},
    {"pivot below the normal range", {0, 1e-160, 2e-160}, {1, 2, 3}, 1, Path::kSingularFallback},
    // At 10^7 the second pivot of a line cancels to nothing; a parabola is solved, wrongly.
    {"line over x clustered at 1e7", Clustered(1e7), OnACurve(Clustered(1e7), 1e7, 0), 1,
     Path::kSingularFallback},
    {"parabola over x clustered at 1e7", Clustered(1e7), OnACurve(Clustered(1e7), 1e7, -2), 2,
     Path::kScreenedFallback},
    // At 10^3 the screen doubts a line the fallback then confirms to 2^-30: the normal
    // equations' own coefficients stand.
    {"line over x clustered at 1e3", Clustered(1e3), OnACurve(Clustered(1e3), 1e3, 0), 1,
     Path::kScreenedFallback},
    // Over 10^5 points the screen counts 10^5 roundings in each power sum: a line
    // still passes over [-1, 1), but not over 10^7 .. 10^7 + 10^3.
    {"line over 1e5 points in [-1, 1)", Spread(-1, 2), OnALine(Spread(-1, 2)), 1, Path::kSound},
    {"line over 1e5 points from 1e7", Spread(1e7, 1e3), OnALine(Spread(1e7, 1e3)), 1,
     Path::kScreenedFallback},
};

TEST(FitHeap, BlocksInOrderAndTheResultLast) {
  for (const Traced& c : kTraced) {
    SCOPED_TRACE(c.name);
    TestSeries x = MakeSeries(c.x), y = MakeSeries(c.y);
    const int64_t before = LiveBlocks();
    TakeAllocationSizes();
    TestSeries fit(FitPolynomial(*x, *y, c.degree));
    EXPECT_EQ(TakeAllocationSizes(), Blocks(c.degree, c.path));
    ASSERT_EQ(fit != nullptr, Solved(c.path));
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
    TestSeries x = MakeSeries(c.x), y = MakeSeries(c.y);
    const std::size_t allocations = Blocks(c.degree, c.path).size();
    const int64_t before = LiveBlocks();
    for (std::size_t k = 0; k < allocations; ++k) {
      FailingAllocation failing(k + 1);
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
      {"two empty series, degree 1", {}, {}, 1},
      {"degree 3 on three values", {1, 2, 3}, {1, 2, 3}, 3},
      {"degree at the bound on three values", {1, 2, 3}, {1, 2, 3}, kMaxFitDegree},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestSeries x = MakeSeries(c.x), y = MakeSeries(c.y);
    TakeAllocationSizes();
    EXPECT_EQ(FitPolynomial(*x, *y, c.degree), nullptr);
    EXPECT_TRUE(TakeAllocationSizes().empty());
  }
}

// At the largest degree the table of distinct x holds 65 values. One value short of them costs
// that table alone; with enough of them, the work matrix's 65 rows come back also when memory
// runs out halfway through them.
TEST(FitHeap, LargestDegreeReleasesItsWorkMemory) {
  const int32_t n = kMaxFitDegree;
  std::vector<double> values;
  for (int32_t i = 0; i < n; ++i) values.push_back(i);
  values.push_back(0);  // n distinct values among n + 1
  TestSeries x = MakeSeries(values), y = MakeSeries(values);
  const int64_t before = LiveBlocks();
  TakeAllocationSizes();
  EXPECT_EQ(FitPolynomial(*x, *y, n), nullptr);
  EXPECT_EQ(TakeAllocationSizes(), Blocks(n, Path::kUndetermined));
  EXPECT_EQ(LiveBlocks(), before);

  x->items[n] = n;  // now n + 1 distinct values
  // The table of distinct x, the row table, then the rows: the 35th block is row 32 of 65.
  const std::size_t failing_at = 35;
  FailingAllocation failing(failing_at);
  EXPECT_EQ(FitPolynomial(*x, *y, n), nullptr);
  const std::vector<std::size_t> expected = Blocks(n, Path::kSound);
  EXPECT_EQ(TakeAllocationSizes(),
            std::vector<std::size_t>(expected.begin(), expected.begin() + failing_at));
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
  const int64_t before = LiveBlocks();
  TakeAllocationSizes();
  {
    Handle fit(StatLS(x.get(), y.get(), &two));
    ASSERT_NE(fit.value(), 0);
  }
  const std::size_t allocations = TakeAllocationSizes().size();
  ASSERT_EQ(allocations, Blocks(2, Path::kSound).size());
  for (std::size_t k = 0; k < allocations; ++k) {
    FailingAllocation failing(k + 1);
    EXPECT_EQ(StatLS(x.get(), y.get(), &two), 0) << "allocation " << k << " failed";
    EXPECT_EQ(LiveBlocks(), before) << "allocation " << k << " failed";
  }
  Handle fit(StatLS(x.get(), y.get(), &two));
  EXPECT_EQ(fit.Items(), (std::vector<double>{2.0, -3.0, 1.0}));
}

}  // namespace
}  // namespace qal::test
