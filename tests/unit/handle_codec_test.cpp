// The handle codec: a permutation of the 32-bit integers with 0 as its fixed point, a new one at
// each draw of the key, and a per-thread memo of the last decoded handle.
#include "boundary/handle_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace qal {
namespace {

TEST(HandleCodec, WithoutAKeyEveryValueDecodesToZero) {
  ForgetHandleKey();
  for (uint32_t value : {1u, 0x12345678u, 0xFFFFFFFFu}) EXPECT_EQ(PackedOfHandle(value), 0u);
  DrawHandleKey();
  EXPECT_NE(PackedOfHandle(0x12345678u), 0u);
}

// On 2^20 packed values spread over the whole range (multiples of an odd number are distinct
// modulo 2^32): distinct images, read back; 0 is the only value that maps to 0, and it is
// packed slot 0, which the table never issues.
TEST(HandleCodec, IsAPermutationThatKeepsZero) {
  DrawHandleKey();
  EXPECT_EQ(HandleOfPacked(0), 0u);
  EXPECT_EQ(PackedOfHandle(0), 0u);
  std::vector<uint32_t> images;
  for (uint32_t i = 1; i <= (1u << 20); ++i) {
    const uint32_t packed = i * 0x9E3779B1u;
    const uint32_t handle = HandleOfPacked(packed);
    ASSERT_NE(handle, 0u) << "packed " << packed;
    ASSERT_EQ(PackedOfHandle(handle), packed);
    ASSERT_EQ(HandleOfPacked(PackedOfHandle(packed)), packed);  // the other way round
    images.push_back(handle);
  }
  std::sort(images.begin(), images.end());
  EXPECT_EQ(std::adjacent_find(images.begin(), images.end()), images.end());
}

// A key drawn again (the module loaded again) maps the same packed values elsewhere, and still
// keeps 0.
TEST(HandleCodec, EachKeyGivesOtherHandles) {
  DrawHandleKey();
  std::vector<uint32_t> before;
  for (uint32_t packed = 1; packed <= 8; ++packed) before.push_back(HandleOfPacked(packed));
  for (int draw = 0; draw < 16; ++draw) {
    ForgetHandleKey();
    DrawHandleKey();
    EXPECT_EQ(HandleOfPacked(0), 0u);
    EXPECT_EQ(PackedOfHandle(0), 0u);
    int same = 0;
    for (uint32_t packed = 1; packed <= 8; ++packed) {
      same += HandleOfPacked(packed) == before[packed - 1];
    }
    EXPECT_EQ(same, 0) << "draw " << draw;  // each of the 8 by a chance of 2^-32
    for (uint32_t packed = 1; packed <= 8; ++packed) before[packed - 1] = HandleOfPacked(packed);
  }
}

TEST(HandleCodec, EachThreadRemembersItsOwnLastDecodedHandle) {
  DrawHandleKey();
  const uint32_t mine = HandleOfPacked(0x00100007u);
  const uint32_t theirs = HandleOfPacked(0x00200009u);
  uint32_t packed = 0;
  EXPECT_EQ(PackedOfHandle(mine), 0x00100007u);
  EXPECT_TRUE(RecalledPacked(mine, &packed));
  EXPECT_EQ(packed, 0x00100007u);
  EXPECT_FALSE(RecalledPacked(mine ^ 1, &packed));
  EXPECT_FALSE(RecalledPacked(0, &packed));

  bool foundMineThere = true, foundTheirs = false;
  uint32_t theirPacked = 0;
  std::thread other([&] {
    uint32_t p;
    foundMineThere = RecalledPacked(mine, &p);  // a new thread starts with an empty memo
    PackedOfHandle(theirs);
    foundTheirs = RecalledPacked(theirs, &theirPacked);
  });
  other.join();
  EXPECT_FALSE(foundMineThere);
  EXPECT_TRUE(foundTheirs);
  EXPECT_EQ(theirPacked, 0x00200009u);
  EXPECT_TRUE(RecalledPacked(mine, &packed));  // untouched by the other thread's decoding
  EXPECT_EQ(packed, 0x00100007u);
}

}  // namespace
}  // namespace qal
