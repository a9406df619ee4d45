// The cost of one call through the UDR module as the engine makes it: the module loaded by path,
// its functions obtained from its entry point, one instance of each made for one attachment
// context, and execute() called on a message laid out as the engine lays it out. Beside it the
// same call through the legacy module's exported entry point. Each on one handle again and again
// (the usual loop) and on handles that change at every call. A benchmark: nothing is asserted.
//
//   qal_udr_call_bench [--udr=PATH] [--legacy=PATH] [Google Benchmark flags]
// (default: the modules of this build), so that the modules of two builds can be compared.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <firebird/Interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "qal_stat.h"
#include "udr_stand_in.h"

namespace {

using Firebird::CheckStatusWrapper;

using qal::test::HandleRealMessage;
using qal::test::IntegerMessage;
using qal::test::UdrRegistry;

// Series per module that the changing-handle benchmarks take in turn.
constexpr int kChanging = 64;

struct Modules {
  Firebird::IMaster* master = nullptr;
  Firebird::IStatus* raw = nullptr;
  UdrRegistry* registry = nullptr;
  Firebird::IExternalFunction* count = nullptr;
  Firebird::IExternalFunction* add = nullptr;
  Firebird::IExternalFunction* clear = nullptr;
  int32_t handle = 0;
  int32_t addHandle = 0;
  int32_t (*legacyCount)(const int32_t*) = nullptr;
  int32_t (*legacyAdd)(const int32_t*, const double*) = nullptr;
  int32_t (*legacyClear)(const int32_t*) = nullptr;
  int32_t legacyHandle = 0;
  int32_t legacyAddHandle = 0;
  int32_t handles[kChanging] = {};
  int32_t legacyHandles[kChanging] = {};
};

Modules gModules;
qal::test::ContextStandIn gContext;

void Fail(const char* what) {
  std::fprintf(stderr, "qal_udr_call_bench: %s\n", what);
  std::exit(1);
}

Firebird::IExternalFunction* Make(const char* name) {
  CheckStatusWrapper status(gModules.raw);
  auto found = gModules.registry->functions.find(name);
  if (found == gModules.registry->functions.end()) Fail(name);
  return found->second->newItem(&status, gContext.get(), nullptr);
}

void Load(const char* udrPath, const char* legacyPath) {
  void* udr = dlopen(udrPath, RTLD_NOW | RTLD_LOCAL);
  void* legacy = dlopen(legacyPath, RTLD_NOW | RTLD_LOCAL);
  if (udr == nullptr || legacy == nullptr) Fail(dlerror());
  gModules.master = Firebird::fb_get_master_interface();
  gModules.raw = gModules.master->getStatus();
  gModules.registry = new UdrRegistry(gModules.master);
  auto entry =
      reinterpret_cast<qal::test::UdrEntryPoint>(dlsym(udr, qal::test::kUdrEntryPointName));
  if (entry == nullptr) Fail("no firebird_udr_plugin");
  static FB_BOOLEAN unloaded = FB_FALSE;
  entry(gModules.raw, &unloaded, gModules.registry);

  CheckStatusWrapper status(gModules.raw);
  IntegerMessage out{};
  Firebird::IExternalFunction* init = Make("StatInit");
  init->execute(&status, nullptr, nullptr, &out);
  gModules.handle = out.value;
  for (int32_t& h : gModules.handles) {
    init->execute(&status, nullptr, nullptr, &out);
    h = out.value;
  }
  Firebird::IExternalFunction* add = Make("StatAdd");
  HandleRealMessage in{gModules.handle, 0, 0.0, 0};
  for (int i = 0; i < 1000; ++i) {
    in.value = i;
    add->execute(&status, nullptr, &in, &out);
  }
  for (int32_t h : gModules.handles) {
    HandleRealMessage one{h, 0, 1.0, 0};
    add->execute(&status, nullptr, &one, &out);
  }
  gModules.count = Make("StatCount");
  gModules.add = add;
  gModules.clear = Make("StatClear");
  Make("StatInit")->execute(&status, nullptr, nullptr, &out);
  gModules.addHandle = out.value;

  gModules.legacyCount = reinterpret_cast<int32_t (*)(const int32_t*)>(dlsym(legacy, "_StatCount"));
  auto legacyInit = reinterpret_cast<int32_t (*)()>(dlsym(legacy, "_StatInit"));
  gModules.legacyAdd =
      reinterpret_cast<int32_t (*)(const int32_t*, const double*)>(dlsym(legacy, "_StatAdd"));
  gModules.legacyClear = reinterpret_cast<int32_t (*)(const int32_t*)>(dlsym(legacy, "_StatClear"));
  if (gModules.legacyCount == nullptr || legacyInit == nullptr || gModules.legacyAdd == nullptr ||
      gModules.legacyClear == nullptr) {
    Fail("no _StatCount, _StatAdd or _StatClear");
  }
  auto legacyAdd = gModules.legacyAdd;
  gModules.legacyAddHandle = legacyInit();
  gModules.legacyHandle = legacyInit();
  const double one = 1.0;
  for (int32_t& h : gModules.legacyHandles) {  // one value each
    h = legacyInit();
    legacyAdd(&h, &one);
  }
}

void BM_UdrStatCount(benchmark::State& state) {
  CheckStatusWrapper status(gModules.raw);
  IntegerMessage in{gModules.handle, 0}, out{};
  for (auto _ : state) {
    gModules.count->execute(&status, nullptr, &in, &out);
    benchmark::DoNotOptimize(out);
  }
  if (out.value != 1000) state.SkipWithError("the UDR module's StatCount does not answer 1000");
}

void BM_LegacyStatCount(benchmark::State& state) {
  const int32_t handle = gModules.legacyHandle;
  for (auto _ : state) benchmark::DoNotOptimize(gModules.legacyCount(&handle));
}

// Another handle at every call: the cost of decoding a handle afresh.
void BM_UdrStatCountChangingHandle(benchmark::State& state) {
  CheckStatusWrapper status(gModules.raw);
  IntegerMessage in{0, 0}, out{};
  int next = 0;
  for (auto _ : state) {
    in.value = gModules.handles[next];
    next = (next + 1) % kChanging;
    gModules.count->execute(&status, nullptr, &in, &out);
    benchmark::DoNotOptimize(out);
  }
  if (out.value != 1) state.SkipWithError("a changing handle does not count its one value");
}

void BM_LegacyStatCountChangingHandle(benchmark::State& state) {
  int32_t handle = 0, count = 0;
  int next = 0;
  for (auto _ : state) {
    handle = gModules.legacyHandles[next];
    next = (next + 1) % kChanging;
    benchmark::DoNotOptimize(count = gModules.legacyCount(&handle));
  }
  if (count != 1) state.SkipWithError("a changing handle does not count its one value");
}

// StatAdd on one series, cleared every 4,096 values: the array stays (its capacity is kept), so
// the loop measures the call and the store, with no growth after the first round.
constexpr int kClearEvery = 4096;

void BM_UdrStatAdd(benchmark::State& state) {
  CheckStatusWrapper status(gModules.raw);
  HandleRealMessage in{gModules.addHandle, 0, 0.5, 0};
  IntegerMessage clear{gModules.addHandle, 0}, out{};
  int n = 0;
  for (auto _ : state) {
    gModules.add->execute(&status, nullptr, &in, &out);
    benchmark::DoNotOptimize(out);
    if (++n == kClearEvery) {
      gModules.clear->execute(&status, nullptr, &clear, &out);
      n = 0;
    }
  }
}

void BM_LegacyStatAdd(benchmark::State& state) {
  const int32_t handle = gModules.legacyAddHandle;
  const double value = 0.5;
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gModules.legacyAdd(&handle, &value));
    if (++n == kClearEvery) {
      gModules.legacyClear(&handle);
      n = 0;
    }
  }
}

BENCHMARK(BM_UdrStatCount);
BENCHMARK(BM_LegacyStatCount);
BENCHMARK(BM_UdrStatCountChangingHandle);
BENCHMARK(BM_LegacyStatCountChangingHandle);
BENCHMARK(BM_UdrStatAdd);
BENCHMARK(BM_LegacyStatAdd);

}  // namespace

int main(int argc, char** argv) {
  std::string udr = QAL_UDR_MODULE_PATH, legacy = QAL_MODULE_PATH;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--udr=", 6) == 0) {
      udr = argv[i] + 6;
    } else if (std::strncmp(argv[i], "--legacy=", 9) == 0) {
      legacy = argv[i] + 9;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  Load(udr.c_str(), legacy.c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
