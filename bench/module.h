// The built module as the server sees it: loaded by path with dlopen, every entry point
// resolved by its exported name, every argument passed by address. Benchmarks and the accuracy
// study call only through these pointers, so their figures include the real boundary.
#ifndef QAL_BENCH_MODULE_H
#define QAL_BENCH_MODULE_H

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "qal_api.h"

namespace bench {

// Every entry point, under its own name: Qal().StatMedian(&h).
using Module = QalApi;

// The path of the module: $QAL_MODULE if set, else the one this program was built beside.
inline const char* ModulePath() {
  const char* path = std::getenv("QAL_MODULE");
  return path != nullptr && *path != '\0' ? path : QAL_MODULE_PATH;
}

// One exported name of the loaded module; names the entry points it lacks.
inline void* Resolve(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "module %s has no entry point %s\n", ModulePath(), name);
  }
  return symbol;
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
    if (QalApiLoad(&m, Resolve, library) != 0) std::exit(2);
    return m;
  }();
  return module;
}

}  // namespace bench

#endif
