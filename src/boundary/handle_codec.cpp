#include "boundary/handle_codec.h"

#include <atomic>
#include <cstdint>

#include "base/random_source.h"
#include "base/speck32.h"

namespace qal {
namespace {

struct HandleKey {
  Speck32Key cipher;
  uint32_t imageOfZero = 0;  // E(0), xored into every image so that 0 maps to 0
};

// Written only while no key is published, so a reader that finds the pointer set reads a whole
// key. A call that races with the drawing finds no key and decodes to slot 0, which names
// nothing; ForgetHandleKey runs only when no call can be running.
constinit HandleKey drawnKey;
constinit std::atomic<const HandleKey*> publishedKey{nullptr};

}  // namespace

#if !defined(_WIN32)
constinit thread_local DecodedHandle lastDecoded;
#endif

void DrawHandleKey() noexcept {
  if (publishedKey.load(std::memory_order_relaxed) != nullptr) return;
  uint32_t words[2];
  DrawRandomWords(words, 2);
  drawnKey.cipher = Speck32Schedule((uint64_t{words[1]} << 32) | words[0]);
  drawnKey.imageOfZero = Speck32Encrypt(drawnKey.cipher, 0);
  publishedKey.store(&drawnKey, std::memory_order_release);
}

void ForgetHandleKey() noexcept {
  publishedKey.store(nullptr, std::memory_order_relaxed);
}

uint32_t HandleOfPacked(uint32_t packed) noexcept {
  const HandleKey& key = *publishedKey.load(std::memory_order_acquire);
  return Speck32Encrypt(key.cipher, packed) ^ key.imageOfZero;
}

uint32_t PackedOfHandle(uint32_t handle) noexcept {
  const HandleKey* key = publishedKey.load(std::memory_order_acquire);
  const uint32_t packed =
      key == nullptr ? 0 : Speck32Decrypt(key->cipher, handle ^ key->imageOfZero);
#if !defined(_WIN32)
  lastDecoded = {handle, packed};
#endif
  return packed;
}

}  // namespace qal
