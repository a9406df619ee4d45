// Sorting speed: the library's series sort (NaN partition, then the vector sort or std::sort by
// size) beside std::sort with the plain `<` comparison and pdqsort, all in one run, on random
// doubles and on doubles with many duplicates. The raw vector sort and std::sort are also
// compared at the sizes around the threshold below which the series sort keeps std::sort.
//
// After the benchmarks, the program prints each candidate's speed-up over std::sort measured in
// this run (std::sort time / candidate time; above 1 is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#if __has_include(<pdqsort.h>)
#include <pdqsort.h>
#define QAL_BENCH_PDQSORT 1
#endif

#include "ended_early.h"
#include "series/series.h"
#include "stats/sort.h"

namespace {

enum class Data { kRandom, kDuplicates };

// `copies` arrays of `count` values each, one after the other; the same values in every run.
std::vector<double> MakeValues(Data data, size_t count, size_t copies) {
  std::mt19937_64 engine(20261222);
  std::vector<double> values(count * copies);
  if (data == Data::kRandom) {
    std::uniform_real_distribution<double> uniform(-1.0e6, 1.0e6);
    for (double& x : values) x = uniform(engine);
  } else {
    // 100 distinct values: every value occurs about count / 100 times.
    std::uniform_int_distribution<int> uniform(0, 99);
    for (double& x : values) x = 0.25 * uniform(engine);
  }
  return values;
}

void SeriesSort(double* items, size_t count) {
  qal::StatSeries series{};
  series.items = items;
  series.count = static_cast<int32_t>(count);
  series.capacity = series.count;
  qal::SortSeries(series);
}

void StdSort(double* items, size_t count) {
  std::sort(items, items + count);
}

void VectorSort(double* items, size_t count) {
  qal::VectorSort(items, static_cast<int32_t>(count));
}

#if defined(QAL_BENCH_PDQSORT)
void Pdqsort(double* items, size_t count) {
  pdqsort_branchless(items, items + count);
}
#endif

// Sorts fresh copies of the same values on every iteration. Small sizes sort a batch of arrays
// (about a million values in all) per iteration so that the pause around the copy does not
// weigh; the time is then reported per array.
void RunSort(benchmark::State& state, Data data, void (*sort)(double*, size_t)) {
  const auto count = static_cast<size_t>(state.range(0));
  const size_t copies = std::max<size_t>(1, (size_t{1} << 20) / count);
  const std::vector<double> pristine = MakeValues(data, count, copies);
  std::vector<double> work(pristine.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), pristine.data(), pristine.size() * sizeof(double));
    state.ResumeTiming();
    for (size_t c = 0; c < copies; ++c) sort(work.data() + c * count, count);
    benchmark::ClobberMemory();
  }
  for (size_t c = 0; c < copies; ++c) {
    if (!std::is_sorted(work.begin() + c * count, work.begin() + (c + 1) * count)) {
      state.SkipWithError("not sorted");
      return;
    }
  }
  // Seconds per array sorted, shown with an SI prefix (e.g. "9.4u" for 9.4 microseconds).
  state.counters["per_sort"] = benchmark::Counter(
      static_cast<double>(copies),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * copies * count));
}

void LargeSizes(benchmark::internal::Benchmark* b) {
  b->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void ThresholdSizes(benchmark::internal::Benchmark* b) {
  for (int n : {16, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

#define QAL_SORT_BENCH(name, data, sort, sizes) \
  void name(benchmark::State& state) {          \
    RunSort(state, data, sort);                 \
  }                                             \
  BENCHMARK(name)->Apply(sizes)

QAL_SORT_BENCH(BM_StdSort_Random, Data::kRandom, StdSort, LargeSizes);
QAL_SORT_BENCH(BM_SeriesSort_Random, Data::kRandom, SeriesSort, LargeSizes);
QAL_SORT_BENCH(BM_VectorSort_Random, Data::kRandom, VectorSort, LargeSizes);
#if defined(QAL_BENCH_PDQSORT)
QAL_SORT_BENCH(BM_Pdqsort_Random, Data::kRandom, Pdqsort, LargeSizes);
#endif
QAL_SORT_BENCH(BM_StdSort_Duplicates, Data::kDuplicates, StdSort, LargeSizes);
QAL_SORT_BENCH(BM_SeriesSort_Duplicates, Data::kDuplicates, SeriesSort, LargeSizes);
#if defined(QAL_BENCH_PDQSORT)
QAL_SORT_BENCH(BM_Pdqsort_Duplicates, Data::kDuplicates, Pdqsort, LargeSizes);
#endif
QAL_SORT_BENCH(BM_StdSort_Small, Data::kRandom, StdSort, ThresholdSizes);
QAL_SORT_BENCH(BM_VectorSort_Small, Data::kRandom, VectorSort, ThresholdSizes);
QAL_SORT_BENCH(BM_SeriesSort_Small, Data::kRandom, SeriesSort, ThresholdSizes);

// Keeps the console output and remembers each run's real time per iteration by name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (bench::EndedEarly(run) || run.run_type != Run::RT_Iteration) continue;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }

  // For every "BM_<candidate>_<data>/<n>" with a "BM_StdSort_<data>/<n>" twin: std::sort's
  // time over the candidate's.
  void PrintRatios() const {
    std::printf("\nspeed-up over std::sort in this run (std::sort time / candidate time)\n");
    for (const auto& [name, time] : times_) {
      const size_t first = name.find('_');
      const size_t second = name.find('_', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      const std::string candidate = name.substr(first + 1, second - first - 1);
      if (candidate == "StdSort") continue;
      const std::string twin = "BM_StdSort" + name.substr(second);
      const auto base = times_.find(twin);
      if (base == times_.end() || time <= 0.0) continue;
      std::printf("  %-36s x%.2f\n", name.c_str(), base->second / time);
    }
    std::printf("series sort: std::sort below %d values, vector sort from there on\n",
                qal::kVectorSortMinimum);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
