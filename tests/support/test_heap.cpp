// The library's three heap functions over malloc, with the test heap's log.
#include "test_heap.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "base/heap.h"

namespace qal {
namespace {

struct Log {
  std::mutex mutex;
  // Live blocks by address, kept as integers: a block's address is still a key after realloc has
  // moved or freed it.
  std::unordered_map<uintptr_t, std::size_t> live;
  std::vector<std::size_t> sizes;
  uint64_t allocations = 0;
  uint64_t refusals = 0;
  uint64_t failAt = 0;  // the value of `allocations` whose allocation fails; 0 for none
  bool failed = false;
  std::size_t largestBlock = test::kDefaultLargestBlock;
};

Log& TheLog() {
  static Log* log = new Log;  // never destroyed: the library may allocate during exit
  return *log;
}

uintptr_t Key(const void* block) {
  return reinterpret_cast<uintptr_t>(block);
}

// Logs one allocation attempt; true if it is to be refused.
bool Refuse(Log& log, std::size_t bytes) {
  log.sizes.push_back(bytes);
  const uint64_t number = ++log.allocations;
  bool refuse = bytes > log.largestBlock;
  if (log.failAt != 0 && number == log.failAt) {
    log.failed = true;
    refuse = true;
  }
  if (refuse) ++log.refusals;
  return refuse;
}

}  // namespace

void* Allocate(std::size_t bytes) noexcept {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (Refuse(log, bytes)) return nullptr;
  void* block = std::malloc(bytes);
  if (block != nullptr) log.live[Key(block)] = bytes;
  return block;
}

void* Reallocate(void* block, std::size_t bytes) noexcept {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (Refuse(log, bytes)) return nullptr;
  const uintptr_t before = Key(block);
  void* moved = std::realloc(block, bytes);
  if (moved == nullptr) return nullptr;
  if (before != 0) log.live.erase(before);
  log.live[Key(moved)] = bytes;
  return moved;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.live.erase(Key(block));
  std::free(block);
}

namespace test {

int64_t LiveBlocks() noexcept {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return static_cast<int64_t>(log.live.size());
}

bool IsLiveBlock(const void* block) noexcept {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.live.count(Key(block)) != 0;
}

uint64_t Allocations() noexcept {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.allocations;
}

uint64_t Refusals() noexcept {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.refusals;
}

std::vector<std::size_t> TakeAllocationSizes() {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  std::vector<std::size_t> sizes;
  sizes.swap(log.sizes);
  return sizes;
}

void SetLargestBlock(std::size_t bytes) noexcept {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.largestBlock = bytes;
}

void FailAllocation(uint64_t n) noexcept {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.failAt = n == 0 ? 0 : log.allocations + n;
  log.failed = false;
}

bool FailureHappened() noexcept {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.failed;
}

}  // namespace test
}  // namespace qal
