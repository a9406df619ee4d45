// What the fit's soundness checks cost, on the core linked directly: the whole fit beside the
// normal equations alone, on data whose normal equations the screen trusts (x uniform in
// [-1, 1]: the screen's cost) and on data where it doubts them (x uniform in [c - 1, c + 1],
// with c = 10^5, 10^3 and 10 at degrees 1, 3 and 10: the screen's and the QR fallback's cost).
// Each benchmark first checks that its data take the path it names.
//
// After the benchmarks, the program prints the whole fit's time over the normal equations'; it
// fails if a benchmark found its data on the other path.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ended_early.h"
#include "fit/fit.h"
#include "fit/normal_equations.h"
#include "series/series.h"

namespace {

enum class Data { kScreenPasses, kScreenFires };

double Centre(Data data, int32_t degree) {
  if (data == Data::kScreenPasses) return 0.0;
  return degree <= 1 ? 1e5 : degree <= 3 ? 1e3 : 10.0;
}

struct Series {
  qal::StatSeries* x;
  qal::StatSeries* y;
  ~Series() {
    qal::DestroySeries(x);
    qal::DestroySeries(y);
  }
};

// The same values in every run.
void Fill(Series& s, int64_t points, double centre) {
  std::mt19937_64 engine(20261224);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  s.x = qal::CreateSeries(static_cast<int32_t>(points));
  s.y = qal::CreateSeries(static_cast<int32_t>(points));
  for (int64_t k = 0; k < points; ++k) {
    qal::AddValue(*s.x, centre + uniform(engine));
    qal::AddValue(*s.y, uniform(engine));
  }
}

bool SameCoefficients(const qal::StatSeries* a, const qal::StatSeries* b) {
  return a != nullptr && b != nullptr && a->count == b->count &&
         std::memcmp(a->items, b->items, sizeof(double) * static_cast<size_t>(a->count)) == 0;
}

using FitFunction = qal::StatSeries* (*)(const qal::StatSeries&, const qal::StatSeries&,
                                         int32_t) noexcept;

void RunFit(benchmark::State& state, Data data, FitFunction fit) {
  const int64_t points = state.range(0);
  const int32_t degree = static_cast<int32_t>(state.range(1));
  Series s{};
  Fill(s, points, Centre(data, degree));
  {
    qal::StatSeries* whole = qal::FitPolynomial(*s.x, *s.y, degree);
    qal::StatSeries* normal = qal::FitByNormalEquations(*s.x, *s.y, degree);
    const bool same = SameCoefficients(whole, normal);
    qal::DestroySeries(whole);
    qal::DestroySeries(normal);
    if (same != (data == Data::kScreenPasses)) {
      state.SkipWithError("the data do not take the path this benchmark measures");
      return;
    }
  }
  for (auto _ : state) {
    qal::StatSeries* result = fit(*s.x, *s.y, degree);
    benchmark::DoNotOptimize(result);
    qal::DestroySeries(result);
  }
}

void BM_Fit_Passes(benchmark::State& state) {
  RunFit(state, Data::kScreenPasses, qal::FitPolynomial);
}
void BM_NormalEquations_Passes(benchmark::State& state) {
  RunFit(state, Data::kScreenPasses, qal::FitByNormalEquations);
}
void BM_Fit_Fires(benchmark::State& state) {
  RunFit(state, Data::kScreenFires, qal::FitPolynomial);
}
void BM_NormalEquations_Fires(benchmark::State& state) {
  RunFit(state, Data::kScreenFires, qal::FitByNormalEquations);
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int64_t points : {10000, 100000}) {
    for (int64_t degree : {1, 3, 10}) b->Args({points, degree});
  }
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Fit_Passes)->Apply(Cases);
BENCHMARK(BM_NormalEquations_Passes)->Apply(Cases);
BENCHMARK(BM_Fit_Fires)->Apply(Cases);
BENCHMARK(BM_NormalEquations_Fires)->Apply(Cases);

// Keeps the console output and remembers each benchmark's real time per iteration by name (the
// median when repeated).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (bench::EndedEarly(run)) {
        failed_ = true;
        continue;
      }
      // One run, or the median of repeated ones.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
  }

  // For every "BM_Fit_<data>/<points>/<degree>" with a "BM_NormalEquations_..." twin.
  void PrintRatios() const {
    std::printf("\nwhole fit / normal equations alone in this run (points/degree)\n");
    for (const auto& [name, time] : times_) {
      const std::string prefix = "BM_Fit_";
      if (name.rfind(prefix, 0) != 0) continue;
      const auto base = times_.find("BM_NormalEquations_" + name.substr(prefix.size()));
      if (base == times_.end() || base->second <= 0.0) continue;
      std::printf("  %-28s x%.3f\n", name.c_str(), time / base->second);
    }
  }

  bool Failed() const { return failed_; }

 private:
  std::map<std::string, double> times_;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return reporter.Failed() ? 1 : 0;
}
