#include "boundary/result_record.h"

#include <atomic>

#include "base/heap.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace qal {
namespace {

using HostMalloc = void* (*)(long);

// The host's allocator once found. A process that has not loaded ib_util yet may load it later,
// so only a found address is kept; the look-up is a read-only query of the loader.
constinit std::atomic<HostMalloc> hostMalloc{nullptr};

HostMalloc FindHostMalloc() noexcept {
  HostMalloc found = hostMalloc.load(std::memory_order_acquire);
  if (found != nullptr) return found;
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
  if (found != nullptr) hostMalloc.store(found, std::memory_order_release);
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
