// Forging handles from one's own, through the real table: a caller drains the free queue, takes
// 100,000 consecutive fresh slots, and attacks them as the keyed multiply/xor-shift bijection
// that handles used to go through could be attacked. The attacker is even told the slot and
// generation of each of its handles, which a real one has to infer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "boundary/handle_table.h"
#include "series/series.h"

namespace qal {
namespace {

// ---- The bijection handles used to go through, and the attack that breaks it ----
//
// h = T(T(p ^ k2) * u2 ^ k1) * u1 ^ k0 with T(x) = x ^ (x >> 16) and odd constants u1, u2: the
// low j bits of a product depend only on the low j bits of its factors. On packed values that
// share their high 16 bits, T(p ^ k2) is (A << 16) | (low16(p) ^ m) for two unknown 16-bit
// words A and m, so once m is guessed, bit j of h ^ h0 depends only on bit j of A and on
// bits j and j + 16 of k1 (through their xor), then, for the high half, on bit j + 16 of k1
// alone: the key falls out two or four guesses per bit, each checked against every pair.
constexpr uint32_t kOldMix1 = 0x7feb352du;
constexpr uint32_t kOldMix2 = 0x846ca68bu;

constexpr uint32_t Inverse(uint32_t odd) {
  uint32_t x = odd;
  for (int i = 0; i < 4; ++i) x *= 2 - odd * x;
  return x;
}
constexpr uint32_t kOldUnmix1 = Inverse(kOldMix1);
constexpr uint32_t kOldUnmix2 = Inverse(kOldMix2);

constexpr uint32_t XorShift(uint32_t x) {
  return x ^ (x >> 16);
}

struct OldKey {
  uint32_t k0 = 0, k1 = 0, k2 = 0;
};

uint32_t OldEncode(const OldKey& key, uint32_t packed) {
  const uint32_t x = XorShift((XorShift(packed ^ key.k2) * kOldUnmix2) ^ key.k1);
  return (x * kOldUnmix1) ^ key.k0;
}

struct Known {
  uint32_t packed;
  uint32_t handle;
};

// Every old key under which the pairs (all with the same high 16 packed bits) come out as seen.
class OldKeyRecovery {
 public:
  explicit OldKeyRecovery(const std::vector<Known>& pairs) : pairs_(pairs) {}

  std::vector<OldKey> Solve() {
    for (uint32_t m = 0; m < 65536; ++m) {
      m_ = m;
      GuessLowHalf(0, 0, 0);
    }
    return keys_;
  }

 private:
  uint32_t Inner(uint32_t a, size_t i) const {
    return (a << 16) | ((pairs_[i].packed & 0xFFFF) ^ m_);
  }

  // Do the pairs agree, in the bits under `mask` of h ^ h0, with the first-multiplied value `c`?
  template <typename C>
  bool Agrees(uint32_t mask, C c) const {
    const uint32_t first = (c(0) * kOldUnmix1) ^ pairs_[0].handle;
    for (size_t i = 1; i < pairs_.size(); ++i) {
      if ((((c(i) * kOldUnmix1) ^ pairs_[i].handle ^ first) & mask) != 0) return false;
    }
    return true;
  }

  // Bits 0..j of A and of e (k1's low half xor its high half) guessed.
  void GuessLowHalf(uint32_t a, uint32_t e, int j) {
    if (j == 16) return GuessHighHalf(a, e, 0, 0);
    for (uint32_t guess = 0; guess < 4; ++guess) {
      const uint32_t a2 = a | ((guess & 1) << j);
      const uint32_t e2 = e | ((guess >> 1) << j);
      const uint32_t mask = (2u << j) - 1;
      if (Agrees(mask, [&](size_t i) { return XorShift(Inner(a2, i) * kOldUnmix2) ^ e2; })) {
        GuessLowHalf(a2, e2, j + 1);
      }
    }
  }

  // Bits 0..j of k1's high half guessed; its low half follows from e.
  void GuessHighHalf(uint32_t a, uint32_t e, uint32_t high, int j) {
    if (j == 16) {
      OldKey key;
      key.k1 = (high << 16) | (e ^ high);
      key.k2 = ((a ^ (pairs_[0].packed >> 16)) << 16) | (m_ ^ a);
      key.k0 = OldEncode(key, pairs_[0].packed) ^ pairs_[0].handle;
      keys_.push_back(key);
      return;
    }
    for (uint32_t bit = 0; bit < 2; ++bit) {
      const uint32_t high2 = high | (bit << j);
      const uint32_t k1 = (high2 << 16) | ((e ^ high2) & 0xFFFF);
      const uint32_t mask = j == 15 ? 0xFFFFFFFFu : (2u << (16 + j)) - 1;
      if (Agrees(mask, [&](size_t i) { return XorShift((Inner(a, i) * kOldUnmix2) ^ k1); })) {
        GuessHighHalf(a, e, high2, j + 1);
      }
    }
  }

  const std::vector<Known>& pairs_;
  uint32_t m_ = 0;
  std::vector<OldKey> keys_;
};

// The attack as it was run on the old handles: the keys that fit 24 consecutive handles, then the
// next handle predicted from each. A window of 24 starts every `stride` handles; one that reaches
// into another block of 65,536 slots is skipped.
struct Forgery {
  int windows = 0;
  int predicted = 0;
};

Forgery Attack(const std::vector<Known>& handles, size_t stride) {
  constexpr size_t kWindow = 24;
  Forgery result;
  for (size_t start = 0; start + kWindow < handles.size(); start += stride) {
    const std::vector<Known> window(handles.begin() + start, handles.begin() + start + kWindow);
    const Known next = handles[start + kWindow];
    if ((window.front().packed >> 16) != (next.packed >> 16)) continue;
    ++result.windows;
    const std::vector<OldKey> keys = OldKeyRecovery(window).Solve();
    result.predicted += std::any_of(keys.begin(), keys.end(), [&](const OldKey& key) {
      return OldEncode(key, next.packed) == next.handle;
    });
  }
  return result;
}

// The collisions among the xor-differences of consecutive handles: pairs i < j with
// h[i] ^ h[i-1] == h[j] ^ h[j-1].
uint64_t RepeatedDifferences(const std::vector<Known>& handles) {
  std::vector<uint32_t> differences;
  for (size_t i = 1; i < handles.size(); ++i) {
    differences.push_back(handles[i].handle ^ handles[i - 1].handle);
  }
  std::sort(differences.begin(), differences.end());
  uint64_t pairs = 0;
  for (size_t i = 0; i < differences.size();) {
    size_t j = i;
    while (j < differences.size() && differences[j] == differences[i]) ++j;
    pairs += (j - i) * (j - i - 1) / 2;
    i = j;
  }
  return pairs;
}

class HandleForgery : public ::testing::Test {
 protected:
  static constexpr uint32_t kHandles = 100000;

  // A table that has freed 3,000 series, drained as an attacker would: 2,000 creations take the
  // free slots down to the reserve, and the creations after them take fresh slots, one after
  // the other, in generation 1.
  static void SetUpTestSuite() {
    std::vector<StatHandle> made;
    for (int i = 0; i < 3000; ++i) made.push_back(RegisterSeries(&series_));
    for (StatHandle h : made) UnregisterSeries(h);
    for (int i = 0; i < 2000; ++i) drain_.push_back(RegisterSeries(&series_));
    for (uint32_t i = 0; i < kHandles; ++i) {
      const StatHandle h = RegisterSeries(&series_);
      own_.push_back(
          {(GenerationOfHandle(h) << kSlotBits) | SlotOfHandle(h), static_cast<uint32_t>(h)});
    }
  }
  static void TearDownTestSuite() {
    for (StatHandle h : drain_) UnregisterSeries(h);
    for (const Known& k : own_) UnregisterSeries(static_cast<StatHandle>(k.handle));
  }

  static inline StatSeries series_{};
  static inline std::vector<StatHandle> drain_;
  static inline std::vector<Known> own_;
};

TEST_F(HandleForgery, HandlesAreConsecutiveFreshSlots) {
  for (size_t i = 1; i < own_.size(); ++i) {
    ASSERT_EQ(own_[i].packed, own_[i - 1].packed + 1) << i;
    ASSERT_EQ(own_[i].packed >> kSlotBits, 1u) << i;
  }
}

// The attack is real: on the same packed values under the old bijection with a random key, it
// predicts the next handle from every window. Through the table it predicts none.
TEST_F(HandleForgery, OldAttackNoLongerPredictsTheNextHandle) {
  constexpr size_t kStride = 1500;
  std::mt19937_64 random(20260301);
  OldKey old{0, static_cast<uint32_t>(random()), static_cast<uint32_t>(random())};
  old.k0 = OldEncode(old, 0);
  std::vector<Known> oldHandles = own_;
  for (Known& k : oldHandles) k.handle = OldEncode(old, k.packed);
  const Forgery control = Attack(oldHandles, kStride);
  ASSERT_GE(control.windows, 60);
  EXPECT_EQ(control.predicted, control.windows);

  const Forgery real = Attack(own_, kStride);
  EXPECT_EQ(real.windows, control.windows);
  EXPECT_EQ(real.predicted, 0);
}

// Among the 99,999 xor-differences of consecutive handles, equal pairs come as for random
// integers: about C(99999, 2) / 2^32 = 1.16 of them, Poisson-distributed, so 13 or more has a
// chance below 4e-10. (Two adjacent differences are never equal: h[i-1] would be h[i+1].)
TEST_F(HandleForgery, XorDifferencesRepeatNoMoreThanByChance) {
  EXPECT_LE(RepeatedDifferences(own_), 12u);
}

}  // namespace
}  // namespace qal
