// Speck32/64 against the designers' test vector, and decryption as the inverse of encryption.
#include "base/speck32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace qal {
namespace {

// Checks the cipher on one fixed key and block in both directions, then on 64 random keys with 256
// random blocks each. Each key word is expanded once by Speck32Schedule, and that schedule serves
// both directions.
TEST(Speck32, DesignersTestVector) {
  const Speck32Key key = Speck32Schedule(0x1918111009080100u);
  EXPECT_EQ(Speck32Encrypt(key, 0x6574694cu), 0xa86842f2u);
  EXPECT_EQ(Speck32Decrypt(key, 0xa86842f2u), 0x6574694cu);
}

TEST(Speck32, DecryptionUndoesEncryption) {
  std::mt19937_64 random(20260214);
  for (int k = 0; k < 64; ++k) {
    const uint64_t word = random();
    const Speck32Key key = Speck32Schedule(word);
    for (int b = 0; b < 256; ++b) {
      const uint32_t block = static_cast<uint32_t>(random());
      const uint32_t image = Speck32Encrypt(key, block);
      ASSERT_EQ(Speck32Decrypt(key, image), block) << std::hex << "key " << word;
      // The reverse composition, on a block that did not come from encryption.
      ASSERT_EQ(Speck32Encrypt(key, Speck32Decrypt(key, block)), block) << std::hex << word;
    }
  }
}

}  // namespace
}  // namespace qal
