// Benchmarks of the module's entry points, each beside its baselines in the same run: the bare
// loop of the arithmetic the entry point has to do (its limit), the standard library where it
// does the same job, and GSL. Every figure is per call of the family; bench/report divides by
// the "values" counter to get the cost per value.
//
// Own flags (after Google Benchmark's):
//   --qal_max_n=N   largest series length registered (default 1000000; 10000000 adds the 10^7
//                   cases). Smaller values make a quick smoke run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/extended.h"
#include "module.h"

#ifdef QAL_HAVE_GSL
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_sort.h>
#include <gsl/gsl_statistics_double.h>
#endif

namespace {

using bench::Qal;

constexpr double kLargestDouble = 1.7976931348623157e308;

// ---- Data ----

// n values uniform in [low, high), the same for every call with the same arguments.
std::vector<double> Uniform(int64_t n, double low, double high, uint64_t seed = 42) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> distribution(low, high);
  std::vector<double> values(static_cast<std::size_t>(n));
  for (double& v : values) v = distribution(engine);
  return values;
}

// Values near 10^7 with a spread of tenths: sumSq/n - mean^2 cancels, so the variance falls
// back to the deviations (as on NIST's NumAcc4).
constexpr double kCancellingLow = 10000000.1;
constexpr double kCancellingHigh = 10000000.3;

StatHandle Filled(const std::vector<double>& values) {
  const bench::Module& m = Qal();
  const StatHandle h = m.StatInit();
  for (const double& v : values) m.StatAdd(&h, &v);
  return h;
}

// Empties the series and stores the values again: every cache flag is cleared and the values
// stand in their original (unsorted) order, in the array the series already has.
void Refill(StatHandle h, const std::vector<double>& values) {
  const bench::Module& m = Qal();
  m.StatClear(&h);
  for (const double& v : values) m.StatAdd(&h, &v);
}

void PerValue(benchmark::State& state, int64_t values) {
  state.counters["values"] = static_cast<double>(values);
  state.SetItemsProcessed(state.iterations() * values);
}

bool SameBits(double a, double b) {
  uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// Fails the benchmark when a limit loop does not compute the library's bits: the limit must be
// the same arithmetic, not a cheaper one.
bool Agree(benchmark::State& state, double library, double limit) {
  if (SameBits(library, limit)) return true;
  state.SkipWithError("the limit loop and the module disagree in their result");
  return false;
}

// Operations that consume the state they measure (a first pass, a sort) run on a batch of
// identical series, one per iteration; when the whole batch has been used, it is restored
// outside the timed region. The batch holds at least 2^16 values, so the pause is spread over
// enough work not to show. `restore(k)` and `measure(k)` act on member k.
int64_t BatchSize(int64_t n) {
  return std::max<int64_t>(1, 65536 / n);
}

template <typename Restore, typename Measure>
void RunBatched(benchmark::State& state, int64_t batch, Restore restore, Measure measure) {
  int64_t next = batch;
  for (auto _ : state) {
    if (next == batch) {
      state.PauseTiming();
      for (int64_t k = 0; k < batch; ++k) restore(k);
      next = 0;
      state.ResumeTiming();
    }
    measure(next++);
  }
}

// The values of each batch member: the same distribution, other values for every member
// (member 0 has those of Uniform(n, low, high, seed)). A comparison sort or selection that meets
// the very same small array again and again is flattered: the branch predictor learns its
// comparisons. Members with values of their own keep that from happening.
using Batch = std::vector<std::vector<double>>;

Batch UniformBatch(int64_t n, double low, double high, uint64_t seed = 42) {
  Batch members;
  for (int64_t k = 0; k < BatchSize(n); ++k) {
    members.push_back(Uniform(n, low, high, seed + 1000 * static_cast<uint64_t>(k)));
  }
  return members;
}

// ---- The limits: the arithmetic each entry point is defined by, as bare loops ----

struct MeanPass {
  double mean, minimum, maximum;
};

// Double running sum, each addition formed in extended and rounded; strict extremes.
MeanPass BareMeanPass(const double* x, int64_t n) {
  double sum = 0.0, minimum = kLargestDouble, maximum = -kLargestDouble;
  for (int64_t k = 0; k < n; ++k) {
    sum = static_cast<double>(static_cast<qal::Extended>(x[k]) + static_cast<qal::Extended>(sum));
    if (x[k] < minimum) minimum = x[k];
    if (x[k] > maximum) maximum = x[k];
  }
  return {static_cast<double>(static_cast<qal::Extended>(sum) / static_cast<qal::Extended>(n)),
          minimum, maximum};
}

// Double running sum of x*x, each product and sum formed in extended.
double BareSumOfSquares(const double* x, int64_t n) {
  double q = 0.0;
  for (int64_t k = 0; k < n; ++k) {
    const qal::Extended v = x[k];
    q = static_cast<double>(v * v + static_cast<qal::Extended>(q));
  }
  return q;
}

// The corrected two-pass sum over deviations about m, in extended.
qal::Extended BareDeviations(const double* x, int64_t n, double m) {
  qal::Extended s1 = 0.0, s2 = 0.0;
  for (int64_t k = 0; k < n; ++k) {
    const qal::Extended d = static_cast<qal::Extended>(x[k]) - static_cast<qal::Extended>(m);
    s1 += d;
    s2 += d * d;
  }
  const qal::Extended v = (s2 - (s1 * s1) / n) / n;
  return v > 0.0 ? v : 0.0;
}

// Population variance: two passes, and the deviations where the first formula cancels.
qal::Extended BareVariance(const double* x, int64_t n) {
  const double q = BareSumOfSquares(x, n);
  const double m = BareMeanPass(x, n).mean;
  const qal::Extended meanSquare = static_cast<qal::Extended>(q) / n;
  const qal::Extended v =
      meanSquare - static_cast<qal::Extended>(m) * static_cast<qal::Extended>(m);
  if (v > meanSquare * 0x1p-16) return v;
  return BareDeviations(x, n, m);
}

// Central moment about the cached mean: deviation rounded to double, powl, double running sum.
// Not inlined, so that the order stays a run-time value as it is in the library.
__attribute__((noipa)) double BareCentralMoment(const double* x, int64_t n, double m,
                                                int32_t order) {
  const qal::Extended exponent = static_cast<double>(order);
  double sum = 0.0;
  for (int64_t k = 0; k < n; ++k) {
    const double d =
        static_cast<double>(static_cast<qal::Extended>(x[k]) - static_cast<qal::Extended>(m));
    sum = static_cast<double>(qal::Pow(static_cast<qal::Extended>(d), exponent) +
                              static_cast<qal::Extended>(sum));
  }
  return static_cast<double>(static_cast<qal::Extended>(sum) / n);
}

// The sums a fit of degree p needs: power sums S_0 .. S_2p and right-hand sums T_0 .. T_p, one
// powl per value and sum, accumulated in extended. Answers a checksum of them.
qal::Extended BarePowerSums(const double* x, const double* y, int64_t n, int32_t p) {
  qal::Extended check = 0.0;
  for (int32_t j = 0; j <= 2 * p; ++j) {
    const qal::Extended e = static_cast<double>(j);
    qal::Extended s = 0.0;
    for (int64_t k = 0; k < n; ++k) s += qal::Pow(static_cast<qal::Extended>(x[k]), e);
    check += s;
  }
  for (int32_t i = 0; i <= p; ++i) {
    const qal::Extended e = static_cast<double>(i);
    qal::Extended t = 0.0;
    for (int64_t k = 0; k < n; ++k) {
      t += qal::Pow(static_cast<qal::Extended>(x[k]), e) * static_cast<qal::Extended>(y[k]);
    }
    check += t;
  }
  return check;
}

// Horner from 0.0, each step in extended rounded to double, then truncated to the low 32 bits.
__attribute__((noipa)) int32_t BareHorner(const double* c, int32_t count, double x) {
  double value = 0.0;
  for (int32_t i = count - 1; i >= 0; --i) {
    value = static_cast<double>(static_cast<qal::Extended>(value) * static_cast<qal::Extended>(x) +
                                static_cast<qal::Extended>(c[i]));
  }
  if (!(value > -0x1p63 && value < 0x1p63)) return 0;
  return static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value))));
}

// ---- Fill and read ----

void BM_StatAdd(benchmark::State& state) {
  const bench::Module& m = Qal();
  const std::vector<double> values = Uniform(state.range(0), 0.0, 1.0);
  for (auto _ : state) {
    const StatHandle h = m.StatInit();
    for (const double& v : values) m.StatAdd(&h, &v);
    m.StatFree(&h);
  }
  PerValue(state, state.range(0));
}

void BM_VectorPushBack(benchmark::State& state) {
  const std::vector<double> values = Uniform(state.range(0), 0.0, 1.0);
  for (auto _ : state) {
    std::vector<double> v;
    for (const double& x : values) v.push_back(x);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  PerValue(state, state.range(0));
}

void BM_StatGetItem(benchmark::State& state) {
  const bench::Module& m = Qal();
  const std::vector<double> values = Uniform(state.range(0), 0.0, 1.0);
  const StatHandle h = Filled(values);
  const int32_t n = static_cast<int32_t>(values.size());
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) {
      double v = m.StatGetItem(&h, &i);
      benchmark::DoNotOptimize(v);
    }
  }
  m.StatFree(&h);
  PerValue(state, n);
}

void BM_VectorIndexedRead(benchmark::State& state) {
  const std::vector<double> values = Uniform(state.range(0), 0.0, 1.0);
  const int32_t n = static_cast<int32_t>(values.size());
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) {
      double v = values[static_cast<std::size_t>(i)];
      benchmark::DoNotOptimize(v);
    }
  }
  PerValue(state, n);
}

// ---- Fill from several threads, each on its own series ----

// Values each thread stores per iteration; the series' array is grown once, before timing.
constexpr int64_t kThreadFillValues = 10000;
constexpr int kMaxFillThreads = 8;
constexpr int kSpacedStride = 8;

// Series for the threaded fill, made in main before any benchmark makes one, so that they sit in
// consecutive slots of the handle table. Thread t uses threadSeries[t * stride]: stride 1 puts
// the threads' slots side by side, larger strides further apart.
std::vector<StatHandle> threadSeries;

void MakeThreadSeries() {
  const bench::Module& m = Qal();
  const int32_t capacity = static_cast<int32_t>(kThreadFillValues);
  for (int k = 0; k < kMaxFillThreads * kSpacedStride; ++k) {
    threadSeries.push_back(m.StatInitEx(&capacity));
  }
}

// Argument: the stride between the threads' series. Each iteration empties the thread's own
// series and stores kThreadFillValues values into it; no call takes the table lock, so the
// time per value should not grow with the number of threads.
void BM_StatAddThreads(benchmark::State& state) {
  const bench::Module& m = Qal();
  const std::size_t slot = static_cast<std::size_t>(state.thread_index() * state.range(0));
  const StatHandle h = slot < threadSeries.size() ? threadSeries[slot] : 0;
  const std::vector<double> values =
      Uniform(kThreadFillValues, 0.0, 1.0, 100 + static_cast<uint64_t>(state.thread_index()));
  if (h == 0) {
    state.SkipWithError("no series for this thread");
    return;
  }
  for (auto _ : state) {
    m.StatClear(&h);
    for (const double& v : values) m.StatAdd(&h, &v);
  }
  PerValue(state, kThreadFillValues);
}

// Memory held per stored value, from malloc's own statistics around a fill: bytes in use
// (arena and mmap'd blocks) after the fill minus before, over the count. Timing is irrelevant.
struct HeapInUse {
  static std::size_t Now() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  }
};

// The handle table takes a block for 4,096 slots now and then; that belongs to the table, not to
// the series. Of two series created one after the other at most one can meet such a block, so
// the smaller of their two figures is the series' own.
void BM_MemoryStatAdd(benchmark::State& state) {
  const bench::Module& m = Qal();
  const std::vector<double> values = Uniform(state.range(0), 0.0, 1.0);
  double bytes = 0.0;
  for (auto _ : state) {
    std::size_t before = HeapInUse::Now();
    const StatHandle first = Filled(values);
    const std::size_t firstBytes = HeapInUse::Now() - before;
    before = HeapInUse::Now();
    const StatHandle second = Filled(values);
    const std::size_t secondBytes = HeapInUse::Now() - before;
    bytes = static_cast<double>(std::min(firstBytes, secondBytes));
    m.StatFree(&first);
    m.StatFree(&second);
  }
  state.counters["values"] = static_cast<double>(values.size());
  state.counters["bytes_per_value"] = bytes / static_cast<double>(values.size());
}

void BM_MemoryVectorPushBack(benchmark::State& state) {
  const std::vector<double> values = Uniform(state.range(0), 0.0, 1.0);
  double bytes = 0.0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse::Now();
    std::vector<double> v;
    for (const double& x : values) v.push_back(x);
    bytes = static_cast<double>(HeapInUse::Now() - before);
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["values"] = static_cast<double>(values.size());
  state.counters["bytes_per_value"] = bytes / static_cast<double>(values.size());
}

// ---- Mean pass ----

void BM_StatMeanFirst(benchmark::State& state) {
  const bench::Module& m = Qal();
  const int64_t n = state.range(0);
  const Batch data = UniformBatch(n, 0.0, 1.0);
  const int64_t batch = BatchSize(n);
  std::vector<StatHandle> series;
  for (const std::vector<double>& values : data) series.push_back(Filled(values));
  if (Agree(state, m.StatMean(&series[0]), BareMeanPass(data[0].data(), n).mean)) {
    RunBatched(
        state, batch,
        [&](int64_t k) {
          const auto member = static_cast<std::size_t>(k);
          Refill(series[member], data[member]);
        },
        [&](int64_t k) {
          benchmark::DoNotOptimize(m.StatMean(&series[static_cast<std::size_t>(k)]));
        });
  }
  for (const StatHandle& h : series) m.StatFree(&h);
  PerValue(state, n);
}

// Copies of the values, one per batch member, rewritten when the batch is restored (the same
// memory traffic as the library's refill).
struct Copies {
  explicit Copies(const Batch& data) : source(data), members(data) {}
  void Restore(int64_t k) {
    const auto member = static_cast<std::size_t>(k);
    std::copy(source[member].begin(), source[member].end(), members[member].begin());
  }
  double* operator[](int64_t k) { return members[static_cast<std::size_t>(k)].data(); }
  const Batch& source;
  Batch members;
};

template <typename Pass>
void Batched(benchmark::State& state, const Batch& data, Pass pass) {
  const int64_t n = static_cast<int64_t>(data[0].size());
  const int64_t batch = static_cast<int64_t>(data.size());
  Copies copies(data);
  RunBatched(
      state, batch, [&](int64_t k) { copies.Restore(k); }, [&](int64_t k) { pass(copies[k], n); });
  PerValue(state, n);
}

void BM_BareMeanPass(benchmark::State& state) {
  Batched(state, UniformBatch(state.range(0), 0.0, 1.0), [](double* x, int64_t n) {
    MeanPass r = BareMeanPass(x, n);  // not const: Benchmark 1.9 deprecates DoNotOptimize(const T&)
    benchmark::DoNotOptimize(r);
  });
}

#ifdef QAL_HAVE_GSL
void BM_GslMean(benchmark::State& state) {
  Batched(state, UniformBatch(state.range(0), 0.0, 1.0), [](double* x, int64_t n) {
    benchmark::DoNotOptimize(gsl_stats_mean(x, 1, static_cast<std::size_t>(n)));
  });
}
#endif

// ---- Cached answers (the pass has run; no value is touched) ----

void CachedCall(benchmark::State& state, double (*answer)(const StatHandle*)) {
  const std::vector<double> values = Uniform(state.range(0), 0.0, 1.0);
  const StatHandle h = Filled(values);
  answer(&h);
  for (auto _ : state) benchmark::DoNotOptimize(answer(&h));
  Qal().StatFree(&h);
  state.counters["values"] = 1.0;
}

void BM_StatMeanCached(benchmark::State& state) {
  CachedCall(state, Qal().StatMean);
}
void BM_StatStdDevCached(benchmark::State& state) {
  CachedCall(state, Qal().StatStdDev);
}

// The floor of any call: the boundary and the handle lookup, no statistic.
void BM_StatCount(benchmark::State& state) {
  const bench::Module& m = Qal();
  const StatHandle h = Filled(Uniform(state.range(0), 0.0, 1.0));
  for (auto _ : state) benchmark::DoNotOptimize(m.StatCount(&h));
  m.StatFree(&h);
  state.counters["values"] = 1.0;
}

// ---- First variance (sum of squares and mean pass; deviations where it cancels) ----

Batch VarianceData(benchmark::State& state) {
  return state.range(1) == 0 ? UniformBatch(state.range(0), 0.0, 1.0)
                             : UniformBatch(state.range(0), kCancellingLow, kCancellingHigh, 7);
}

void BM_StatVarianceFirst(benchmark::State& state) {
  const bench::Module& m = Qal();
  const int64_t n = state.range(0);
  const Batch data = VarianceData(state);
  const int64_t batch = BatchSize(n);
  std::vector<StatHandle> series;
  for (const std::vector<double>& values : data) series.push_back(Filled(values));
  const double limit = static_cast<double>(BareVariance(data[0].data(), n));
  if (Agree(state, m.StatVariance(&series[0]), limit)) {
    RunBatched(
        state, batch,
        [&](int64_t k) {
          const auto member = static_cast<std::size_t>(k);
          Refill(series[member], data[member]);
        },
        [&](int64_t k) {
          benchmark::DoNotOptimize(m.StatVariance(&series[static_cast<std::size_t>(k)]));
        });
  }
  for (const StatHandle& h : series) m.StatFree(&h);
  PerValue(state, n);
}

void BM_BareVariance(benchmark::State& state) {
  Batched(state, VarianceData(state),
          [](double* x, int64_t n) { benchmark::DoNotOptimize(BareVariance(x, n)); });
}

#ifdef QAL_HAVE_GSL
void BM_GslVariance(benchmark::State& state) {
  Batched(state, VarianceData(state), [](double* x, int64_t n) {
    benchmark::DoNotOptimize(gsl_stats_variance(x, 1, static_cast<std::size_t>(n)));
  });
}
#endif

// ---- Median of an unsorted series ----

double MedianOfSorted(const double* x, int64_t n) {
  const int64_t half = n / 2;
  if (n % 2 != 0) return x[half];
  return static_cast<double>((static_cast<qal::Extended>(x[half - 1]) + x[half]) * 0.5);
}

void BM_StatMedian(benchmark::State& state) {
  const bench::Module& m = Qal();
  const int64_t n = state.range(0);
  const Batch data = UniformBatch(n, 0.0, 1.0);
  const int64_t batch = BatchSize(n);
  std::vector<StatHandle> series;
  for (const std::vector<double>& values : data) series.push_back(Filled(values));
  std::vector<double> sorted = data[0];
  std::sort(sorted.begin(), sorted.end());
  if (Agree(state, m.StatMedian(&series[0]), MedianOfSorted(sorted.data(), n))) {
    RunBatched(
        state, batch,
        [&](int64_t k) {
          const auto member = static_cast<std::size_t>(k);
          Refill(series[member], data[member]);
        },
        [&](int64_t k) {
          benchmark::DoNotOptimize(m.StatMedian(&series[static_cast<std::size_t>(k)]));
        });
  }
  for (const StatHandle& h : series) m.StatFree(&h);
  PerValue(state, n);
}

void BM_StdSortMedian(benchmark::State& state) {
  Batched(state, UniformBatch(state.range(0), 0.0, 1.0), [](double* x, int64_t n) {
    std::sort(x, x + n);
    benchmark::DoNotOptimize(MedianOfSorted(x, n));
  });
}

void BM_StdNthElementMedian(benchmark::State& state) {
  Batched(state, UniformBatch(state.range(0), 0.0, 1.0), [](double* x, int64_t n) {
    const int64_t half = n / 2;
    std::nth_element(x, x + half, x + n);
    qal::Extended median = x[half];
    if (n % 2 == 0)
      median = (static_cast<qal::Extended>(*std::max_element(x, x + half)) + median) * 0.5;
    benchmark::DoNotOptimize(median);
  });
}

#ifdef QAL_HAVE_GSL
void BM_GslMedian(benchmark::State& state) {
  Batched(state, UniformBatch(state.range(0), 0.0, 1.0), [](double* x, int64_t n) {
    benchmark::DoNotOptimize(gsl_stats_median(x, 1, static_cast<std::size_t>(n)));
  });
}

void BM_GslSortMedian(benchmark::State& state) {
  Batched(state, UniformBatch(state.range(0), 0.0, 1.0), [](double* x, int64_t n) {
    gsl_sort(x, 1, static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(gsl_stats_median_from_sorted_data(x, 1, static_cast<std::size_t>(n)));
  });
}
#endif

// ---- Central moment of order 3 and skewness (mean and variance cached) ----

void BM_StatCentralMoment3(benchmark::State& state) {
  const bench::Module& m = Qal();
  const std::vector<double> values = Uniform(state.range(0), 0.0, 1.0);
  const StatHandle h = Filled(values);
  const int32_t order = 3;
  const double mean = m.StatMean(&h);
  const int64_t n = static_cast<int64_t>(values.size());
  if (Agree(state, m.StatCentralMoment(&h, &order), BareCentralMoment(values.data(), n, mean, 3))) {
    for (auto _ : state) benchmark::DoNotOptimize(m.StatCentralMoment(&h, &order));
  }
  m.StatFree(&h);
  PerValue(state, n);
}

void BM_BareCentralMoment3(benchmark::State& state) {
  const std::vector<double> values = Uniform(state.range(0), 0.0, 1.0);
  const int64_t n = static_cast<int64_t>(values.size());
  const double mean = BareMeanPass(values.data(), n).mean;
  for (auto _ : state) benchmark::DoNotOptimize(BareCentralMoment(values.data(), n, mean, 3));
  PerValue(state, n);
}

void BM_StatSkew(benchmark::State& state) {
  const bench::Module& m = Qal();
  const std::vector<double> values = Uniform(state.range(0), 0.0, 1.0);
  const StatHandle h = Filled(values);
  m.StatVariance(&h);
  for (auto _ : state) benchmark::DoNotOptimize(m.StatSkew(&h));
  m.StatFree(&h);
  PerValue(state, static_cast<int64_t>(values.size()));
}

#ifdef QAL_HAVE_GSL
void BM_GslSkew(benchmark::State& state) {
  const std::vector<double> values = Uniform(state.range(0), 0.0, 1.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(gsl_stats_skew(values.data(), 1, values.size()));
  }
  PerValue(state, static_cast<int64_t>(values.size()));
}
#endif

// ---- Least-squares fit (arguments: points, degree) ----

struct FitData {
  explicit FitData(int64_t n) : x(Uniform(n, -1.0, 1.0, 1)), y(Uniform(n, -1.0, 1.0, 2)) {}
  std::vector<double> x, y;
};

void BM_StatLS(benchmark::State& state) {
  const bench::Module& m = Qal();
  const FitData data(state.range(0));
  const int32_t degree = static_cast<int32_t>(state.range(1));
  const StatHandle hx = Filled(data.x), hy = Filled(data.y);
  for (auto _ : state) {
    const StatHandle fit = m.StatLS(&hx, &hy, &degree);
    if (fit == 0) {
      state.SkipWithError("StatLS found the system singular");
      break;
    }
    m.StatFree(&fit);
  }
  m.StatFree(&hx);
  m.StatFree(&hy);
  PerValue(state, state.range(0));
}

void BM_BarePowerSums(benchmark::State& state) {
  const FitData data(state.range(0));
  const int32_t degree = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(BarePowerSums(data.x.data(), data.y.data(), state.range(0), degree));
  }
  PerValue(state, state.range(0));
}

#ifdef QAL_HAVE_GSL
// What a GSL user writes: the design matrix of powers of x, then the SVD-based least squares.
void BM_GslMultifitLinear(benchmark::State& state) {
  const FitData data(state.range(0));
  const std::size_t n = data.x.size();
  const std::size_t p = static_cast<std::size_t>(state.range(1)) + 1;
  gsl_vector_const_view y = gsl_vector_const_view_array(data.y.data(), n);
  for (auto _ : state) {
    gsl_matrix* design = gsl_matrix_alloc(n, p);
    gsl_vector* c = gsl_vector_alloc(p);
    gsl_matrix* covariance = gsl_matrix_alloc(p, p);
    gsl_multifit_linear_workspace* work = gsl_multifit_linear_alloc(n, p);
    for (std::size_t i = 0; i < n; ++i) {
      double power = 1.0;
      for (std::size_t j = 0; j < p; ++j) {
        gsl_matrix_set(design, i, j, power);
        power *= data.x[i];
      }
    }
    double chisq = 0.0;
    gsl_multifit_linear(design, &y.vector, c, covariance, &chisq, work);
    benchmark::DoNotOptimize(gsl_vector_get(c, 0));
    gsl_multifit_linear_free(work);
    gsl_matrix_free(covariance);
    gsl_vector_free(c);
    gsl_matrix_free(design);
  }
  PerValue(state, state.range(0));
}
#endif

// ---- Polynomial evaluation (argument: degree) ----

constexpr int kPolyPoints = 1024;

std::vector<double> PolyCoefficients(int64_t degree) {
  return Uniform(degree + 1, -3.0, 3.0, 3);
}
std::vector<double> PolyPoints() {
  return Uniform(kPolyPoints, -2.0, 2.0, 4);
}

void BM_StatPoly(benchmark::State& state) {
  const bench::Module& m = Qal();
  const std::vector<double> c = PolyCoefficients(state.range(0)), points = PolyPoints();
  const int32_t count = static_cast<int32_t>(c.size());
  const StatHandle h = Filled(c);
  if (Agree(state, m.StatPoly(&h, &points[0]), BareHorner(c.data(), count, points[0]))) {
    std::size_t i = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(m.StatPoly(&h, &points[i]));
      i = (i + 1) % kPolyPoints;
    }
  }
  m.StatFree(&h);
  state.counters["values"] = 1.0;
}

void BM_BareHorner(benchmark::State& state) {
  const std::vector<double> c = PolyCoefficients(state.range(0)), points = PolyPoints();
  const int32_t count = static_cast<int32_t>(c.size());
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BareHorner(c.data(), count, points[i]));
    i = (i + 1) % kPolyPoints;
  }
  state.counters["values"] = 1.0;
}

// The hold every entry point takes on its series for the length of the call, bare: an atomic
// exchange on the slot (on x86 a locked instruction, which waits for every earlier store to
// reach the cache and lets no later load pass it) and a release store to let go.
void BM_SlotHold(benchmark::State& state) {
  std::atomic<uint32_t> inUse{0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(inUse.exchange(1, std::memory_order_acquire));
    inUse.store(0, std::memory_order_release);
  }
  state.counters["values"] = 1.0;
}

// The bare Horner chain between the same exchange and release, as a call into the module holds
// its series around the computation.
void BM_BareHornerAfterHold(benchmark::State& state) {
  const std::vector<double> c = PolyCoefficients(state.range(0)), points = PolyPoints();
  const int32_t count = static_cast<int32_t>(c.size());
  std::atomic<uint32_t> inUse{0};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(inUse.exchange(1, std::memory_order_acquire));
    benchmark::DoNotOptimize(BareHorner(c.data(), count, points[i]));
    inUse.store(0, std::memory_order_release);
    i = (i + 1) % kPolyPoints;
  }
  state.counters["values"] = 1.0;
}

// The same two, each call's point made to depend on the previous call's result (through a mask
// of zero that the compiler cannot see), so that no call starts before the one before it has
// finished: the time per call is the latency of the call and its chain. Unchained, a tight loop
// of bare evaluations overlaps the chains of consecutive points in the processor; a call into
// the module, with its hold and control-word reads in between, overlaps them less. A server
// does a row's work between two calls, so there the latency is what a call costs.
volatile int32_t zeroMask = 0;

void BM_StatPolyChained(benchmark::State& state) {
  const bench::Module& m = Qal();
  const std::vector<double> c = PolyCoefficients(state.range(0)), points = PolyPoints();
  const StatHandle h = Filled(c);
  const int32_t mask = zeroMask;
  int32_t last = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const double x = points[i] + static_cast<double>(last & mask);
    last = m.StatPoly(&h, &x);
    benchmark::DoNotOptimize(last);
    i = (i + 1) % kPolyPoints;
  }
  m.StatFree(&h);
  state.counters["values"] = 1.0;
}

void BM_BareHornerChained(benchmark::State& state) {
  const std::vector<double> c = PolyCoefficients(state.range(0)), points = PolyPoints();
  const int32_t count = static_cast<int32_t>(c.size());
  const int32_t mask = zeroMask;
  int32_t last = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const double x = points[i] + static_cast<double>(last & mask);
    last = BareHorner(c.data(), count, x);
    benchmark::DoNotOptimize(last);
    i = (i + 1) % kPolyPoints;
  }
  state.counters["values"] = 1.0;
}

#if defined(__x86_64__) || defined(__i386__)
// The same chain after the two control-word reads that every computing entry point makes to
// run under its own precision and rounding: on some processors a short x87 chain right after
// fnstcw or stmxcsr runs markedly slower.
void BM_BareHornerAfterControlWords(benchmark::State& state) {
  const std::vector<double> c = PolyCoefficients(state.range(0)), points = PolyPoints();
  const int32_t count = static_cast<int32_t>(c.size());
  std::size_t i = 0;
  for (auto _ : state) {
    uint16_t x87;
    uint32_t sse;
    __asm__ volatile("fnstcw %0" : "=m"(x87));
    __asm__ volatile("stmxcsr %0" : "=m"(sse));
    benchmark::DoNotOptimize(x87);
    benchmark::DoNotOptimize(sse);
    benchmark::DoNotOptimize(BareHorner(c.data(), count, points[i]));
    i = (i + 1) % kPolyPoints;
  }
  state.counters["values"] = 1.0;
}
// The two control-word reads alone (fnstcw, stmxcsr), which every computing entry point makes
// before it computes: part of the fixed cost of a cached answer.
void BM_ControlWordReads(benchmark::State& state) {
  for (auto _ : state) {
    uint16_t x87;
    uint32_t sse;
    __asm__ volatile("fnstcw %0" : "=m"(x87));
    __asm__ volatile("stmxcsr %0" : "=m"(sse));
    benchmark::DoNotOptimize(x87);
    benchmark::DoNotOptimize(sse);
  }
  state.counters["values"] = 1.0;
}
#endif

// ---- The cost of one powl by exponent (glibc has a fast path for small integer exponents) ----

void BM_Powl(benchmark::State& state) {
  const std::vector<double> values = Uniform(1000, -1.0, 1.0, 5);
  const qal::Extended exponent = static_cast<double>(state.range(0));
  for (auto _ : state) {
    for (const double& v : values) {
      benchmark::DoNotOptimize(qal::Pow(static_cast<qal::Extended>(v), exponent));
    }
  }
  state.counters["values"] = static_cast<double>(values.size());
}

// ---- Registration ----

using Family = void (*)(benchmark::State&);

void Sizes(benchmark::internal::Benchmark* b, int64_t maxN, const std::vector<int64_t>& sizes) {
  bool any = false;
  for (int64_t n : sizes) {
    if (n <= maxN) {
      b->Arg(n);
      any = true;
    }
  }
  if (!any) b->Arg(maxN);
}

void Register(int64_t maxN) {
  const std::vector<int64_t> scale = {1000, 10000, 100000, 1000000, 10000000};
  const std::vector<int64_t> fitPoints = {10000, 1000000};
  auto add = [&](const char* name, Family f, const std::vector<int64_t>& sizes) {
    auto* b = benchmark::RegisterBenchmark(name, f);
    Sizes(b, maxN, sizes);
    b->Unit(benchmark::kMicrosecond);
    return b;
  };
  add("BM_StatAdd", BM_StatAdd, scale);
  add("BM_VectorPushBack", BM_VectorPushBack, scale);
  // Stride 1: the threads' slots side by side; 3 and 8: that many slots apart, so that slots
  // smaller than a cache line would share lines at stride 1 only (at 2 some would).
  benchmark::RegisterBenchmark("BM_StatAddThreads", BM_StatAddThreads)
      ->Arg(1)
      ->Arg(3)
      ->Arg(kSpacedStride)
      ->Threads(1)
      ->Threads(kMaxFillThreads)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
  add("BM_StatGetItem", BM_StatGetItem, scale);
  add("BM_VectorIndexedRead", BM_VectorIndexedRead, scale);

  const std::vector<int64_t> memorySizes = {1000,    1025,    10000,    100000,  131073,
                                            1000000, 1048577, 10000000, 16777217};
  // Memory needs one fill only, so it goes beyond the timed sizes: up to 17 x the largest.
  for (auto [name, f] : std::vector<std::pair<const char*, Family>>{
           {"BM_MemoryStatAdd", BM_MemoryStatAdd},
           {"BM_MemoryVectorPushBack", BM_MemoryVectorPushBack}}) {
    auto* b = benchmark::RegisterBenchmark(name, f)->Iterations(1)->Repetitions(1);
    Sizes(b, maxN * 17, memorySizes);
  }

  add("BM_StatMeanFirst", BM_StatMeanFirst, scale);
  add("BM_BareMeanPass", BM_BareMeanPass, scale);
#ifdef QAL_HAVE_GSL
  add("BM_GslMean", BM_GslMean, scale);
#endif
  for (auto [name, f] :
       std::vector<std::pair<const char*, Family>>{{"BM_StatMeanCached", BM_StatMeanCached},
                                                   {"BM_StatStdDevCached", BM_StatStdDevCached},
                                                   {"BM_StatCount", BM_StatCount}}) {
    benchmark::RegisterBenchmark(name, f)->Arg(std::min<int64_t>(maxN, 1000000));
  }

  // Second argument: 0 uniform values, 1 values whose one-pass formula cancels.
  for (auto [name, f] : std::vector<std::pair<const char*, Family>>{
           {"BM_StatVarianceFirst", BM_StatVarianceFirst},
           {"BM_BareVariance", BM_BareVariance},
#ifdef QAL_HAVE_GSL
           {"BM_GslVariance", BM_GslVariance},
#endif
       }) {
    auto* b = benchmark::RegisterBenchmark(name, f)->Unit(benchmark::kMicrosecond);
    for (int64_t data : {0, 1}) {
      bool any = false;
      for (int64_t n : scale) {
        if (n <= maxN) {
          b->Args({n, data});
          any = true;
        }
      }
      if (!any) b->Args({maxN, data});
    }
  }

  add("BM_StatMedian", BM_StatMedian, scale);
  add("BM_StdSortMedian", BM_StdSortMedian, scale);
  add("BM_StdNthElementMedian", BM_StdNthElementMedian, scale);
#ifdef QAL_HAVE_GSL
  add("BM_GslMedian", BM_GslMedian, scale);
  add("BM_GslSortMedian", BM_GslSortMedian, scale);
#endif

  add("BM_StatCentralMoment3", BM_StatCentralMoment3, scale);
  add("BM_BareCentralMoment3", BM_BareCentralMoment3, scale);
  add("BM_StatSkew", BM_StatSkew, scale);
#ifdef QAL_HAVE_GSL
  add("BM_GslSkew", BM_GslSkew, scale);
#endif

  for (auto [name, f] : std::vector<std::pair<const char*, Family>>{
           {"BM_StatLS", BM_StatLS},
           {"BM_BarePowerSums", BM_BarePowerSums},
#ifdef QAL_HAVE_GSL
           {"BM_GslMultifitLinear", BM_GslMultifitLinear},
#endif
       }) {
    auto* b = benchmark::RegisterBenchmark(name, f)->Unit(benchmark::kMillisecond);
    std::vector<int64_t> points;
    for (int64_t n : fitPoints) {
      if (n <= maxN) points.push_back(n);
    }
    if (points.empty()) points.push_back(maxN);
    for (int64_t n : points) {
      for (int64_t degree : {1, 3, 10}) b->Args({n, degree});
    }
  }

  benchmark::RegisterBenchmark("BM_Powl", BM_Powl)->Arg(3)->Arg(4)->Arg(10);
  // Degree 0 shows the fixed cost of a call; degree 10 the Horner chain on top of it.
  benchmark::RegisterBenchmark("BM_StatPoly", BM_StatPoly)->Arg(0)->Arg(10);
  benchmark::RegisterBenchmark("BM_BareHorner", BM_BareHorner)->Arg(0)->Arg(10);
  benchmark::RegisterBenchmark("BM_BareHornerAfterHold", BM_BareHornerAfterHold)->Arg(0)->Arg(10);
  benchmark::RegisterBenchmark("BM_StatPolyChained", BM_StatPolyChained)->Arg(0)->Arg(10);
  benchmark::RegisterBenchmark("BM_BareHornerChained", BM_BareHornerChained)->Arg(0)->Arg(10);
  benchmark::RegisterBenchmark("BM_SlotHold", BM_SlotHold);
#if defined(__x86_64__) || defined(__i386__)
  benchmark::RegisterBenchmark("BM_BareHornerAfterControlWords", BM_BareHornerAfterControlWords)
      ->Arg(0)
      ->Arg(10);
  benchmark::RegisterBenchmark("BM_ControlWordReads", BM_ControlWordReads);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  int64_t maxN = 1000000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string flag = "--qal_max_n=";
    if (arg.rfind(flag, 0) == 0) {
      maxN = std::max<int64_t>(1, std::stoll(arg.substr(flag.size())));
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 1;
    }
  }
  MakeThreadSeries();
  Register(maxN);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
