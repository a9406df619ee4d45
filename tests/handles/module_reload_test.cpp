// The module loaded and unloaded again and again, as a Firebird server does when the last
// attachment of a database ends and the next one begins: series left live at unload are
// released with the handle table, so reloads leak nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "qal_api.h"
#include "qal_stat.h"

namespace {

std::string modulePath;

void* Resolve(void* module, const char* name) {
  return dlsym(module, name);
}

// One load of the module, with its entry points.
class LoadedModule {
 public:
  LoadedModule() : module_(dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (module_ != nullptr) missing_ = QalApiLoad(&api, Resolve, module_);
  }
  ~LoadedModule() {
    if (module_ != nullptr) dlclose(module_);
  }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool ok() const { return module_ != nullptr && missing_ == 0; }

  QalApi api{};

 private:
  void* module_;
  int missing_ = 0;
};

// Bytes in use from malloc, including the blocks it maps on their own (as large as a chunk of the
// handle table).
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

bool ModuleIsLoaded() {
  void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (module == nullptr) return false;
  dlclose(module);
  return true;
}

// Loads the module, leaves `series` series of `values` values each live, and unloads it.
void LeakingCycle(int series, int values) {
  LoadedModule module;
  ASSERT_TRUE(module.ok()) << dlerror();
  for (int s = 0; s < series; ++s) {
    const StatHandle h = module.api.StatInit();
    ASSERT_NE(h, 0);
    for (int k = 0; k < values; ++k) {
      const double v = k;
      module.api.StatAdd(&h, &v);
    }
    ASSERT_EQ(module.api.StatCount(&h), values);
  }
}

TEST(ModuleReload, UnloadReleasesEverySeriesAndTheTable) {
  // A first cycle brings the loader's own allocations to their steady state.
  LeakingCycle(10, 100);
  ASSERT_FALSE(ModuleIsLoaded()) << "dlclose did not unload the module";
  const size_t before = HeapInUse();
  constexpr int kCycles = 200;
  for (int cycle = 0; cycle < kCycles; ++cycle) LeakingCycle(10, 100);
  const size_t after = HeapInUse();
  // Each cycle holds a 256 KiB chunk of the table and 10 series of 1 KiB: a leak of any of them
  // would grow the heap by at least kCycles KiB.
  EXPECT_LT(after, before + kCycles * 1024 / 4)
      << "heap in use grew from " << before << " to " << after << " bytes";
}

// Each load keys its handles afresh: the handles a load issues are not those of the load before.
TEST(ModuleReload, EachLoadIssuesOtherHandles) {
  std::vector<std::vector<StatHandle>> loads;
  for (int load = 0; load < 3; ++load) {
    LoadedModule module;
    ASSERT_TRUE(module.ok()) << dlerror();
    loads.emplace_back();
    for (int i = 0; i < 1000; ++i) loads.back().push_back(module.api.StatInit());
  }
  for (size_t a = 0; a < loads.size(); ++a) {
    for (size_t b = a + 1; b < loads.size(); ++b) {
      std::vector<StatHandle> x = loads[a], y = loads[b], common;
      std::sort(x.begin(), x.end());
      std::sort(y.begin(), y.end());
      std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(common));
      // Two random sets of 1,000 handles share one with odds of about 1 in 4,000.
      EXPECT_LE(common.size(), 1u) << "loads " << a << " and " << b;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s path/to/qal_stat.so\n", argv[0]);
    return 2;
  }
  modulePath = argv[1];
  return RUN_ALL_TESTS();
}
