// The built module as the server sees it: loaded by path with dlopen, every entry point
// resolved by its exported name, every argument passed by address. Benchmarks and the accuracy
// study call only through these pointers, so their figures include the real boundary.
#ifndef QAL_BENCH_MODULE_H
#define QAL_BENCH_MODULE_H

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "qal_stat.h"
#include "qal_stat_entry_points.h"

namespace bench {

// Every entry point, under its own name: Qal().StatMedian(&h).
struct Module {
#define QAL_BENCH_MEMBER(name, result, arguments) decltype(&::name) name;
  QAL_STAT_ENTRY_POINTS(QAL_BENCH_MEMBER)
#undef QAL_BENCH_MEMBER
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
#define QAL_BENCH_BIND(name, result, arguments) Bind(library, "_" #name, m.name);
    QAL_STAT_ENTRY_POINTS(QAL_BENCH_BIND)
#undef QAL_BENCH_BIND
    return m;
  }();
  return module;
}

}  // namespace bench

#endif
