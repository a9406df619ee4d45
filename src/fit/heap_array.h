// An array of work memory from the library's heap, released at the end of its scope. The fit
// takes several of them; each failed allocation turns into the fit's neutral answer.
#ifndef QAL_FIT_HEAP_ARRAY_H
#define QAL_FIT_HEAP_ARRAY_H

#include <cstddef>
#include <optional>

#include "base/heap.h"

namespace qal {

template <typename T>
class HeapArray {
 public:
  HeapArray() noexcept = default;
  ~HeapArray() { Release(data_); }
  HeapArray(const HeapArray&) = delete;
  HeapArray& operator=(const HeapArray&) = delete;

  // Uninitialised room for `count` (at least 1) elements; false if the heap refuses it.
  bool Allocate(std::size_t count) noexcept {
    const std::optional<std::size_t> bytes = ArrayBytes(count, sizeof(T));
    if (!bytes || *bytes == 0) return false;
    data_ = static_cast<T*>(qal::Allocate(*bytes));
    return data_ != nullptr;
  }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  T* data() noexcept { return data_; }

 private:
  T* data_ = nullptr;
};

}  // namespace qal

#endif
