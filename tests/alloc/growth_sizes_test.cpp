// The sizes a series asks the heap for, in the address space the test is built for: growing by
// doubling asks for exactly twice the array, or for nothing when the new size does not fit
// size_t (a 32-bit build reaches that at 2^29 slots), and never for 0 bytes; creation likewise.
// Built natively and for 32-bit Windows (run under Wine), with a heap of its own that records
// every request and refuses blocks too large to test.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/heap.h"
#include "series/series.h"

namespace {

constexpr std::size_t kLargestGranted = std::size_t{1} << 20;

int requests = 0;
std::size_t lastRequest = 0;
int64_t liveBlocks = 0;

void* Grant(void* block, std::size_t bytes) {
  ++requests;
  lastRequest = bytes;
  if (bytes == 0 || bytes > kLargestGranted) return nullptr;
  void* granted = std::realloc(block, bytes);
  if (granted != nullptr && block == nullptr) ++liveBlocks;
  return granted;
}

}  // namespace

namespace qal {

void* Allocate(std::size_t bytes) noexcept {
  return Grant(nullptr, bytes);
}
void* Reallocate(void* block, std::size_t bytes) noexcept {
  return Grant(block, bytes);
}
void Release(void* block) noexcept {
  if (block != nullptr) --liveBlocks;
  std::free(block);
}

}  // namespace qal

namespace {

int failures = 0;

void Check(bool ok, const char* what, int64_t capacity) {
  if (ok) return;
  ++failures;
  std::printf("FAILED: %s (capacity %" PRId64 ", %zu-byte size_t)\n", what, capacity,
              sizeof(std::size_t));
}

// The request a doubling from `capacity` must make: 0 for none at all.
uint64_t ExpectedGrowthRequest(int64_t capacity) {
  const int64_t grown = capacity == 0 ? 1 : 2 * capacity;
  if (grown > std::numeric_limits<int32_t>::max()) return 0;
  const uint64_t bytes = static_cast<uint64_t>(grown) * sizeof(double);
  return bytes > std::numeric_limits<std::size_t>::max() ? 0 : bytes;
}

// A full series of `capacity` slots (its array a small real block: a failed growth never
// touches it) gets one more value.
void CheckGrowth(int32_t capacity) {
  qal::StatSeries series;
  std::memset(static_cast<void*>(&series), 0, sizeof series);
  double* items = static_cast<double*>(std::malloc(sizeof(double)));
  series.items = capacity > 0 ? items : nullptr;
  series.capacity = capacity;
  series.count = capacity;
  series.sorted = 1;

  requests = 0;
  const int32_t index = qal::AddValue(series, 1.5);
  const uint64_t expected = ExpectedGrowthRequest(capacity);
  Check(requests == (expected == 0 ? 0 : 1), "number of requests", capacity);
  if (expected != 0) Check(lastRequest == expected, "size of the request", capacity);
  Check(requests == 0 || lastRequest != 0, "a request for 0 bytes", capacity);
  if (expected != 0 && expected <= kLargestGranted) {
    Check(index == capacity && series.count == capacity + 1, "value stored", capacity);
    Check(series.capacity == (capacity == 0 ? 1 : 2 * capacity), "capacity doubled", capacity);
    std::free(series.items);
    if (capacity == 0) std::free(items);
    --liveBlocks;
  } else {
    Check(index == 0 && series.count == capacity && series.capacity == capacity &&
              series.sorted == 1 && series.items == (capacity > 0 ? items : nullptr),
          "series unchanged by a failed growth", capacity);
    std::free(items);
  }
}

// Creation asks for the record, then for exactly the array, or for no array when its size does
// not fit size_t; a refused array leaves nothing allocated.
void CheckCreation(int32_t capacity) {
  requests = 0;
  const int64_t blocks = liveBlocks;
  qal::StatSeries* series = qal::CreateSeries(capacity);
  const uint64_t bytes = static_cast<uint64_t>(capacity) * sizeof(double);
  const bool fits = bytes <= std::numeric_limits<std::size_t>::max();
  Check(requests == (fits ? 2 : 1), "number of requests", capacity);
  if (fits) Check(lastRequest == bytes, "size of the array", capacity);
  if (bytes <= kLargestGranted) {
    Check(series != nullptr && series->capacity == capacity, "series created", capacity);
    qal::DestroySeries(series);
  } else {
    Check(series == nullptr, "no series without its array", capacity);
  }
  Check(liveBlocks == blocks, "nothing left allocated", capacity);
}

}  // namespace

int main() {
  constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
  for (int32_t capacity :
       {0, 1, 1000, 1 << 16, 1 << 27, (1 << 28) - 1, 1 << 28, (1 << 28) + 1, 1 << 29, (1 << 29) + 3,
        1 << 30, kLargest / 2, kLargest / 2 + 1, kLargest - 1, kLargest}) {
    CheckGrowth(capacity);
  }
  for (int32_t capacity : {1, 1000, 1 << 28, (1 << 28) + 1, 1 << 29, (1 << 29) + 1, kLargest}) {
    CheckCreation(capacity);
  }
  if (failures == 0) std::printf("growth and creation sizes: all as expected\n");
  return failures == 0 ? 0 : 1;
}
