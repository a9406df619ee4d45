// The work memory that a fit is charged for while it runs (FitWorkBytes) is at least what it asks
// the heap for, whichever path it takes: the normal equations alone, the fallback after the
// screen, or a refusal partway.
#include "fit/fit_work.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "fit/fit.h"
#include "series/series.h"
#include "test_heap.h"
#include "test_series.h"

namespace qal {
namespace {

using test::MakeSeries;

TEST(FitWork, CoversEveryBlockTheFitAsksFor) {
  struct Data {
    const char* name;
    double (*x)(int i);
    double (*y)(double x);
  };
  const Data sets[] = {
      {"well scaled", [](int i) { return -1.0 + i / 100.0; }, [](double x) { return 1 + x * x; }},
      // Far from 0: the screen doubts the normal equations and the fallback runs.
      {"offset", [](int i) { return 1e6 + i; }, [](double x) { return std::sin(x); }},
      {"few distinct", [](int i) { return double(i % 3); }, [](double x) { return x; }},
  };
  for (const Data& data : sets) {
    for (int32_t degree : {0, 1, 2, 5, 12, 40}) {
      SCOPED_TRACE(testing::Message() << data.name << ", degree " << degree);
      std::vector<double> xs, ys;
      for (int i = 0; i < 200; ++i) {
        xs.push_back(data.x(i));
        ys.push_back(data.y(xs.back()));
      }
      test::TestSeries x = MakeSeries(xs), y = MakeSeries(ys);
      test::TakeAllocationSizes();
      test::TestSeries fit(FitPolynomial(*x, *y, degree));
      const std::vector<std::size_t> sizes = test::TakeAllocationSizes();
      uint64_t asked = std::accumulate(sizes.begin(), sizes.end(), uint64_t{0});
      if (fit != nullptr) asked -= SeriesBytes(degree + 1);
      EXPECT_LE(asked, FitWorkBytes(degree));
    }
  }
}

}  // namespace
}  // namespace qal
