// The library's three heap functions over malloc, with a log of live blocks and allocation
// sizes, and one allocation that can be made to fail.
#include "regression_test_heap.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "base/heap.h"

namespace qal {
namespace {

struct Log {
  std::mutex mutex;
  std::unordered_map<const void*, std::size_t> live;
  std::vector<std::size_t> sizes;
  long failIn = -1;
};

Log& TheLog() {
  static Log* log = new Log;  // never destroyed: the library may allocate during exit
  return *log;
}

// Logs one allocation attempt; false if this is the one chosen to fail.
bool Attempt(Log& log, std::size_t bytes) {
  log.sizes.push_back(bytes);
  if (log.failIn < 0) return true;
  return log.failIn-- != 0;
}

}  // namespace

void* Allocate(std::size_t bytes) noexcept {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (!Attempt(log, bytes)) return nullptr;
  void* block = std::malloc(bytes);
  if (block != nullptr) log.live[block] = bytes;
  return block;
}

void* Reallocate(void* block, std::size_t bytes) noexcept {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (!Attempt(log, bytes)) return nullptr;
  void* moved = std::realloc(block, bytes);
  if (moved == nullptr) return nullptr;
  log.live.erase(block);
  log.live[moved] = bytes;
  return moved;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.live.erase(block);
  std::free(block);
}

namespace test {

std::size_t LiveBlocks() {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.live.size();
}

bool IsLiveBlock(const void* block) {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.live.count(block) != 0;
}

std::vector<std::size_t> TakeAllocationSizes() {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  std::vector<std::size_t> sizes;
  sizes.swap(log.sizes);
  return sizes;
}

void FailAllocation(long index) {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.failIn = index;
}

}  // namespace test
}  // namespace qal
