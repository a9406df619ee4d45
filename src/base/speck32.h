// Speck32/64, the 32-bit block cipher of the Speck family (Beaulieu, Shors, Smith, Treatman-Clark,
// Weeks, Wingers, 2013): 16-bit words, a 64-bit key, 22 rounds of add, rotate and xor. A block is
// the word pair (x, y) as x << 16 | y, the order in which the designers write their test vectors.
// Everything is in the header so that the 22 rounds unroll where they are used.
#ifndef QAL_BASE_SPECK32_H
#define QAL_BASE_SPECK32_H

#include <cstdint>

namespace qal {

inline constexpr int kSpeck32Rounds = 22;

struct Speck32Key {
  uint16_t round[kSpeck32Rounds] = {};
};

namespace speck32 {

constexpr uint16_t RotateRight(uint16_t x, int bits) {
  return static_cast<uint16_t>((x >> bits) | (x << (16 - bits)));
}
constexpr uint16_t RotateLeft(uint16_t x, int bits) {
  return static_cast<uint16_t>((x << bits) | (x >> (16 - bits)));
}

// One round on (x, y) with round key k, and its inverse.
constexpr void Round(uint16_t& x, uint16_t& y, uint16_t k) {
  x = static_cast<uint16_t>((RotateRight(x, 7) + y) ^ k);
  y = static_cast<uint16_t>(RotateLeft(y, 2) ^ x);
}
constexpr void InverseRound(uint16_t& x, uint16_t& y, uint16_t k) {
  y = RotateRight(static_cast<uint16_t>(y ^ x), 2);
  x = RotateLeft(static_cast<uint16_t>((x ^ k) - y), 7);
}

}  // namespace speck32

// The round keys of `key`, whose words (l2, l1, l0, k0) are read from the most significant end,
// as the designers write a key: 1918 1110 0908 0100 is 0x1918111009080100. The schedule is the
// round function itself, run over the l words with the round number as key.
constexpr Speck32Key Speck32Schedule(uint64_t key) {
  uint16_t k = static_cast<uint16_t>(key);
  uint16_t l[3] = {static_cast<uint16_t>(key >> 16), static_cast<uint16_t>(key >> 32),
                   static_cast<uint16_t>(key >> 48)};
  Speck32Key schedule;
  for (int i = 0; i < kSpeck32Rounds; ++i) {
    schedule.round[i] = k;
    uint16_t& next = l[i % 3];
    speck32::Round(next, k, static_cast<uint16_t>(i));
  }
  return schedule;
}

constexpr uint32_t Speck32Encrypt(const Speck32Key& key, uint32_t block) {
  uint16_t x = static_cast<uint16_t>(block >> 16);
  uint16_t y = static_cast<uint16_t>(block);
  for (int i = 0; i < kSpeck32Rounds; ++i) speck32::Round(x, y, key.round[i]);
  return (uint32_t{x} << 16) | y;
}

constexpr uint32_t Speck32Decrypt(const Speck32Key& key, uint32_t block) {
  uint16_t x = static_cast<uint16_t>(block >> 16);
  uint16_t y = static_cast<uint16_t>(block);
  for (int i = kSpeck32Rounds - 1; i >= 0; --i) speck32::InverseRound(x, y, key.round[i]);
  return (uint32_t{x} << 16) | y;
}

}  // namespace qal

#endif
