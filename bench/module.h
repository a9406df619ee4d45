// The built module as the server sees it: loaded by path with dlopen, every entry point
// resolved by its exported name, every argument passed by address. Benchmarks and the accuracy
// study call only through these pointers, so their figures include the real boundary.
#ifndef QAL_BENCH_MODULE_H
#define QAL_BENCH_MODULE_H

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "qal_stat.h"

namespace bench {

struct Module {
  decltype(&::StatInit) Init;
  decltype(&::StatInitEx) InitEx;
  decltype(&::StatAdd) Add;
  decltype(&::StatGetItem) GetItem;
  decltype(&::StatCount) Count;
  decltype(&::StatClear) Clear;
  decltype(&::StatDuplicate) Duplicate;
  decltype(&::StatFree) Free;
  decltype(&::StatMean) Mean;
  decltype(&::StatVariance) Variance;
  decltype(&::StatStdDev) StdDev;
  decltype(&::StatStdDevSel) StdDevSel;
  decltype(&::StatSort) Sort;
  decltype(&::StatMedian) Median;
  decltype(&::StatCentralMoment) CentralMoment;
  decltype(&::StatSkew) Skew;
  decltype(&::StatLS) LS;
  decltype(&::StatPoly) Poly;
};

// The path of the module: $QAL_MODULE if set, else the one this program was built beside.
inline const char* ModulePath() {
  const char* path = std::getenv("QAL_MODULE");
  return path != nullptr && *path != '\0' ? path : QAL_MODULE_PATH;
}

template <typename Function>
void Bind(void* library, const char* name, Function& slot) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "module %s has no entry point %s\n", ModulePath(), name);
    std::exit(2);
  }
  slot = reinterpret_cast<Function>(symbol);
}

// Loads the module once and answers its entry points; exits with a message if it cannot.
inline const Module& Qal() {
  static const Module module = [] {
    void* library = dlopen(ModulePath(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "cannot load %s: %s\n", ModulePath(), dlerror());
      std::exit(2);
    }
    Module m{};
    Bind(library, "_StatInit", m.Init);
    Bind(library, "_StatInitEx", m.InitEx);
    Bind(library, "_StatAdd", m.Add);
    Bind(library, "_StatGetItem", m.GetItem);
    Bind(library, "_StatCount", m.Count);
    Bind(library, "_StatClear", m.Clear);
    Bind(library, "_StatDuplicate", m.Duplicate);
    Bind(library, "_StatFree", m.Free);
    Bind(library, "_StatMean", m.Mean);
    Bind(library, "_StatVariance", m.Variance);
    Bind(library, "_StatStdDev", m.StdDev);
    Bind(library, "_StatStdDevSel", m.StdDevSel);
    Bind(library, "_StatSort", m.Sort);
    Bind(library, "_StatMedian", m.Median);
    Bind(library, "_StatCentralMoment", m.CentralMoment);
    Bind(library, "_StatSkew", m.Skew);
    Bind(library, "_StatLS", m.LS);
    Bind(library, "_StatPoly", m.Poly);
    return m;
  }();
  return module;
}

}  // namespace bench

#endif
