#include "boundary/result_record.h"

#include <atomic>
#include <cstdint>

#include "base/heap.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <time.h>
#endif

namespace qal {
namespace {

using HostMalloc = void* (*)(long);

// The host's allocator once found. A process that has not loaded ib_util yet may load it later,
// so a miss is looked at again, but only every kRetryMilliseconds: a look-up is a read-only
// query of the loader, yet it takes the loader's lock (some 15 us on one thread, far more when
// threads contend for it). A Firebird engine loads ib_util when it starts, before any call.
constinit std::atomic<HostMalloc> hostMalloc{nullptr};
constexpr uint64_t kRetryMilliseconds = 100;
// Monotonic time in milliseconds before which the last miss stands (0: no miss yet). Threads that
// reach it together may each look; the next miss moves it on.
constinit std::atomic<uint64_t> retryAfter{0};

uint64_t MonotonicMilliseconds() noexcept {
#if defined(_WIN32)
  return GetTickCount64();
#else
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
#endif
}

HostMalloc FindHostMalloc() noexcept {
  HostMalloc found = hostMalloc.load(std::memory_order_acquire);
  if (found != nullptr) return found;
  if (MonotonicMilliseconds() < retryAfter.load(std::memory_order_relaxed)) return nullptr;
#if defined(_WIN32)
  HMODULE module = GetModuleHandleA("ib_util.dll");
  if (module != nullptr) {
    found = reinterpret_cast<HostMalloc>(
        reinterpret_cast<void*>(GetProcAddress(module, "ib_util_malloc")));
  }
#else
  void* module = dlopen("libib_util.so", RTLD_NOLOAD | RTLD_LAZY);
  if (module != nullptr) {
    found = reinterpret_cast<HostMalloc>(dlsym(module, "ib_util_malloc"));
    dlclose(module);  // drops only the reference that RTLD_NOLOAD took
  }
#endif
  if (found != nullptr) {
    hostMalloc.store(found, std::memory_order_release);
  } else {
    retryAfter.store(MonotonicMilliseconds() + kRetryMilliseconds, std::memory_order_relaxed);
  }
  return found;
}

}  // namespace

StatTimeStamp* NewTimeStampRecord() noexcept {
  HostMalloc host = FindHostMalloc();
  void* block = host != nullptr ? host(sizeof(StatTimeStamp)) : Allocate(sizeof(StatTimeStamp));
  if (block == nullptr) return nullptr;
  auto* record = static_cast<StatTimeStamp*>(block);
  *record = StatTimeStamp{0, 0};
  return record;
}

}  // namespace qal
