// Where time-stamp result records come from. A Firebird 3 engine loads libib_util.so by its full
// path with RTLD_NOW | RTLD_LOCAL and hands its own allocator to ib_util_init; ib_util_malloc then
// allocates through it, and the engine frees a FREE_IT result only if that allocator made it.
// These tests do what the engine does and check that the records come from ib_util_malloc once
// the library is loaded, and from the library's heap before. A miss is remembered: the library
// asks the loader again only every 100 ms, which these tests see through a dlopen of their own
// that counts the library's look-ups.
//
// The record source is found once per process, so each test loads libib_util.so itself and
// needs a process of its own: CTest runs every test case alone. Run as one binary, the tests
// after the first one that loads it skip.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "base/heap.h"
#include "qal_stat.h"
#include "same_bits.h"
#include "test_heap.h"
#include "test_series.h"

namespace {

// The library's look-ups of ib_util: dlopen of libib_util.so with RTLD_NOLOAD.
int lookups = 0;

}  // namespace

// Every dlopen of this process comes here first (the library is linked in statically).
extern "C" void* dlopen(const char* file, int mode) noexcept {
  using Dlopen = void* (*)(const char*, int);
  static const Dlopen real = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
  if (file != nullptr && std::strcmp(file, "libib_util.so") == 0 && (mode & RTLD_NOLOAD) != 0) {
    ++lookups;
  }
  return real(file, mode);
}

namespace qal::test {
namespace {

// The engine's side of ib_util: every block it hands out, so that it can tell its own.
std::mutex hostMutex;
std::set<void*> hostBlocks;
bool hostFails = false;

void* HostAllocate(long size) {
  std::lock_guard<std::mutex> lock(hostMutex);
  if (hostFails) return nullptr;
  void* block = std::malloc(static_cast<std::size_t>(size));
  hostBlocks.insert(block);
  return block;
}

bool FromHost(void* block) {
  std::lock_guard<std::mutex> lock(hostMutex);
  return hostBlocks.count(block) != 0;
}

void HostFree(void* block) {
  std::lock_guard<std::mutex> lock(hostMutex);
  hostBlocks.erase(block);
  std::free(block);
}

bool IbUtilLoaded() {
  void* module = dlopen("libib_util.so", RTLD_NOLOAD | RTLD_LAZY);
  if (module != nullptr) dlclose(module);
  return module != nullptr;
}

// The three operations that answer a record, each with its expected contents for `h`, which
// holds (10, 0), (12, 0) and (11, 0).
StatTimeStamp* Record(int which, const StatHandle* h) {
  const int32_t index = 1;
  switch (which) {
    case 0:
      return StatGetItemTimeStamp(h, &index);
    case 1:
      return StatMeanTimeStamp(h);
    default:
      return StatMedianTimeStamp(h);
  }
}

void ExpectRecordsFrom(bool host, const char* stage) {
  SCOPED_TRACE(stage);
  Handle h;
  const StatTimeStamp days[] = {{10, 0}, {12, 0}, {11, 0}};
  for (const StatTimeStamp& d : days) StatAddTimeStamp(h.get(), &d);
  const StatHandle none = 0;
  for (int which = 0; which < 3; ++which) {
    for (const StatHandle* handle : {h.get(), &none}) {
      StatTimeStamp* record = Record(which, handle);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(FromHost(record), host) << "operation " << which;
      EXPECT_EQ(IsLiveBlock(record), !host) << "operation " << which;
      if (handle == &none) {
        EXPECT_EQ(record->date, 0);
        EXPECT_EQ(record->time, 0u);
      } else {
        EXPECT_EQ(record->date, which == 0 ? 12 : 11);
        EXPECT_EQ(record->time, 0u);
      }
      if (host) {
        HostFree(record);
      } else {
        Release(record);  // the library's heap, as linked into this test
      }
    }
  }
}

using IbUtilInit = void (*)(void* (*)(long));

// Loads libib_util.so as `name` with `flags` and gives it the host's allocator.
void* LoadIbUtil(const char* name, int flags) {
  if (name[0] == '\0') {
    ADD_FAILURE() << "libib_util.so was not found when the build was configured (Debian package "
                     "libib-util)";
    return nullptr;
  }
  void* module = dlopen(name, flags);
  if (module == nullptr) {
    ADD_FAILURE() << name << ": " << dlerror() << " (Debian package libib-util)";
    return nullptr;
  }
  auto init = reinterpret_cast<IbUtilInit>(dlsym(module, "ib_util_init"));
  EXPECT_NE(init, nullptr);
  if (init != nullptr) init(HostAllocate);
  return module;
}

// Makes records until one comes from ib_util_malloc (the library looks again 100 ms after a miss);
// the ones before come from the heap.
void WaitForRecordsFromHost() {
  const auto loaded = std::chrono::steady_clock::now();
  const StatHandle none = 0;
  for (;;) {
    StatTimeStamp* record = StatMeanTimeStamp(&none);
    ASSERT_NE(record, nullptr);
    if (FromHost(record)) {
      HostFree(record);
      return;
    }
    EXPECT_TRUE(IsLiveBlock(record));
    Release(record);
    ASSERT_LT(std::chrono::steady_clock::now() - loaded, std::chrono::seconds(10))
        << "libib_util.so is never found";
  }
}

TEST(TimeStampRecord, FromTheHeapUntilTheEngineLoadsIbUtil) {
  if (IbUtilLoaded()) GTEST_SKIP() << "libib_util.so was loaded by an earlier test";
  ExpectRecordsFrom(false, "before libib_util.so is loaded");
  ASSERT_NE(LoadIbUtil(QAL_IB_UTIL_LIBRARY, RTLD_NOW | RTLD_LOCAL), nullptr);
  WaitForRecordsFromHost();
  ExpectRecordsFrom(true, "after the engine has loaded libib_util.so");
}

// While ib_util is not loaded, a burst of records looks for it only once per 100 ms, not once
// per record.
TEST(TimeStampRecord, MissIsLookedAtAgainOnlyNowAndThen) {
  if (IbUtilLoaded()) GTEST_SKIP() << "libib_util.so was loaded by an earlier test";
  const StatHandle none = 0;
  const int before = lookups;
  const auto start = std::chrono::steady_clock::now();
  constexpr int kRecords = 100000;
  for (int i = 0; i < kRecords; ++i) Release(StatMeanTimeStamp(&none));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_GE(lookups - before, 1);
  EXPECT_LE(lookups - before, 2 + elapsed.count() / 100)
      << kRecords << " records in " << elapsed.count() << " ms";
}

// A UDF host that loads the library under its soname into the global scope is found as well.
TEST(TimeStampRecord, FromIbUtilLoadedGloballyBySoname) {
  if (IbUtilLoaded()) GTEST_SKIP() << "libib_util.so was loaded by an earlier test";
  ASSERT_NE(LoadIbUtil("libib_util.so", RTLD_NOW | RTLD_GLOBAL), nullptr);
  ExpectRecordsFrom(true, "after libib_util.so is loaded globally");
}

void SetHostFails(bool fails) {
  std::lock_guard<std::mutex> lock(hostMutex);
  hostFails = fails;
}

// A record that cannot be allocated comes back as a null pointer, from either source, and the
// statistic is not computed: the median leaves the series unsorted. `fail(true)` makes the next
// record allocation fail, `fail(false)` ends that.
void ExpectNullRecords(const char* stage, void (*fail)(bool)) {
  SCOPED_TRACE(stage);
  Handle h({12, 10, 11});
  const StatHandle none = 0;
  for (int which = 0; which < 3; ++which) {
    for (const StatHandle* handle : {h.get(), &none}) {
      fail(true);
      EXPECT_EQ(Record(which, handle), nullptr) << "operation " << which;
      fail(false);
    }
  }
  EXPECT_EQ(h.Items(), (std::vector<double>{12, 10, 11}));
}

TEST(TimeStampRecord, FailedAllocationGivesNull) {
  if (!IbUtilLoaded()) {
    ExpectNullRecords("the heap fails", [](bool fails) { FailAllocation(fails ? 1 : 0); });
    ASSERT_NE(LoadIbUtil(QAL_IB_UTIL_LIBRARY, RTLD_NOW | RTLD_LOCAL), nullptr);
    WaitForRecordsFromHost();
  }
  ExpectNullRecords("ib_util_malloc fails", SetHostFails);
}

}  // namespace
}  // namespace qal::test
