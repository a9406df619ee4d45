// The software extended type: a table of cases whose x87 results are known to the bit (rounding
// ties, subnormals, overflow, NaN rules, conversions), checked on every platform; on x86-64 the
// same table against the x87 itself, and a random sample of every operation compared with it.
#include "base/soft_extended.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bits.h"

#if defined(__x86_64__)
#include "soft_extended_sample.h"
#endif

namespace {

using qal::SoftExtended;

// An 80-bit extended value as raw fields. The top bit of signExponent is the sign and the low 15
// bits are the exponent plus 16383. The significand keeps its leading 1 explicitly in bit 63. For
// example, {0x4000, 0xC000000000000000} is 1.5 x 2^1 = 3.
struct Pattern {
  uint16_t signExponent;
  uint64_t significand;
};

SoftExtended Of(Pattern p) {
  return SoftExtended::FromBits(p.signExponent, p.significand);
}

// Results are compared as this text rather than with ==, so that two NaNs can match, +0 and -0
// differ, and a failure prints the exact bits. The text needs 21 characters and a terminator, well
// within the buffer.
std::string Describe(SoftExtended x) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016" PRIx64, x.SignExponent(), x.Significand());
  return text;
}

constexpr Pattern kOne = {0x3FFF, 0x8000000000000000};
constexpr Pattern kTwo = {0x4000, 0x8000000000000000};
constexpr Pattern kHalf = {0x3FFE, 0x8000000000000000};
constexpr Pattern kZero = {0x0000, 0};
constexpr Pattern kMinusZero = {0x8000, 0};
// Infinity has the exponent field all ones and only bit 63 set in the significand. Further bits
// below make a NaN, which is quiet when bit 62 is set.
constexpr Pattern kInfinity = {0x7FFF, 0x8000000000000000};
// The NaN the x87 itself produces for an invalid operation: negative, quiet, with no other payload
// bits.
constexpr Pattern kIndefinite = {0xFFFF, 0xC000000000000000};
constexpr Pattern kLargest = {0x7FFE, 0xFFFFFFFFFFFFFFFF};
// 2^-16382. Below it the exponent field is 0 and the significand counts units of 2^-16445.
constexpr Pattern kSmallestNormal = {0x0001, 0x8000000000000000};

// Apply and KnownResultsAreTheX87s both switch over these, so a new operation needs a case in
// each.
enum Op { kAdd, kSubtract, kMultiply, kDivide, kSqrt, kFloor, kTrunc, kFmax, kPow };

struct Case {
  const char* name;
  Op op;
  // Square root, floor and trunc read only a; their rows put kZero in b.
  Pattern a, b, expected;
};

// Some rows worked out: near 1 the significand steps by 2^-63, so adding 2^-64 is a tie. From 1 it
// falls back to the even ...00, from ...01 it rises to the even ...02. The subnormal with
// significand 2 is 2^-16444, whose root 2^-8222 has the field 16383 - 8222 = 0x1FE1. The power
// x^-2 of 3 ends in ...8F, while 1/9 rounded once would end in ...8E: the expected result includes
// the rounding of 1/3 before it is squared.
const Case kCases[] = {
    {"1/3 rounds up", kDivide, kOne, {0x4000, 0xC000000000000000}, {0x3FFD, 0xAAAAAAAAAAAAAAAB}},
    {"sqrt 2", kSqrt, kTwo, kZero, {0x3FFF, 0xB504F333F9DE6484}},
    {"sqrt of a subnormal",
     kSqrt,
     {0x0000, 0x0000000000000002},
     kZero,
     {0x1FE1, 0x8000000000000000}},
    {"1 + 2^-64 ties to even 1", kAdd, kOne, {0x3FBF, 0x8000000000000000}, kOne},
    {"(1 + 2^-63) + 2^-64 ties to even",
     kAdd,
     {0x3FFF, 0x8000000000000001},
     {0x3FBF, 0x8000000000000000},
     {0x3FFF, 0x8000000000000002}},
    {"cancellation is exact",
     kSubtract,
     {0x3FFF, 0x8000000000000003},
     {0x3FFF, 0x8000000000000001},
     {0x3FC1, 0x8000000000000000}},
    {"x - x is +0", kSubtract, {0x8123, 0x9000000000000000}, {0x8123, 0x9000000000000000}, kZero},
    {"-0 + -0 is -0", kAdd, kMinusZero, kMinusZero, kMinusZero},
    {"a far smaller subtrahend only rounds", kSubtract, kOne, {0x0001, 0x8000000000000000}, kOne},
    {"half an ulp below 1 and a little more rounds down",
     kSubtract,
     kOne,
     {0x3FBE, 0x8000000000000001},
     {0x3FFE, 0xFFFFFFFFFFFFFFFF}},
    {"overflow to infinity", kMultiply, kLargest, kTwo, kInfinity},
    {"largest + half an ulp ties to even: overflow",
     kAdd,
     kLargest,
     {0x7FBE, 0x8000000000000000},
     kInfinity},
    {"halving the smallest normal",
     kMultiply,
     kSmallestNormal,
     kHalf,
     {0x0000, 0x4000000000000000}},
    {"a subnormal tie rounds to even",
     kMultiply,
     {0x0001, 0x8000000000000003},
     kHalf,
     {0x0000, 0x4000000000000002}},
    {"half the smallest subnormal ties to +0", kMultiply, {0x0000, 1}, kHalf, kZero},
    {"subnormals add into a normal",
     kAdd,
     {0x0000, 0x4000000000000000},
     {0x0000, 0x4000000000000000},
     kSmallestNormal},
    {"a subnormal quotient",
     kDivide,
     kSmallestNormal,
     {0x4002, 0xC000000000000000},
     {0x0000, 0x0AAAAAAAAAAAAAAB}},
    {"inf - inf is the indefinite", kSubtract, kInfinity, kInfinity, kIndefinite},
    {"0 x inf is the indefinite", kMultiply, kZero, kInfinity, kIndefinite},
    {"0 / 0 is the indefinite", kDivide, kMinusZero, kZero, kIndefinite},
    {"1 / -0 is -inf", kDivide, kOne, kMinusZero, {0xFFFF, 0x8000000000000000}},
    {"sqrt -1 is the indefinite", kSqrt, {0xBFFF, 0x8000000000000000}, kZero, kIndefinite},
    {"sqrt -0 is -0", kSqrt, kMinusZero, kZero, kMinusZero},
    {"of two quiet NaNs the larger significand",
     kAdd,
     {0x7FFF, 0xC000000000000001},
     {0xFFFF, 0xC000000000000002},
     {0xFFFF, 0xC000000000000002}},
    {"of equal significands the positive",
     kMultiply,
     {0xFFFF, 0xC000000000000005},
     {0x7FFF, 0xC000000000000005},
     {0x7FFF, 0xC000000000000005}},
    {"a quiet NaN wins over a signalling one",
     kDivide,
     {0x7FFF, 0xBFFFFFFFFFFFFFFF},
     {0xFFFF, 0xC000000000000001},
     {0xFFFF, 0xC000000000000001}},
    {"a signalling NaN comes back quieted",
     kSubtract,
     kOne,
     {0xFFFF, 0xA000000000000000},
     {0xFFFF, 0xE000000000000000}},
    {"floor -0.5 is -1", kFloor, {0xBFFE, 0x8000000000000000}, kZero, {0xBFFF, 0x8000000000000000}},
    {"floor -0 is -0", kFloor, kMinusZero, kZero, kMinusZero},
    {"floor -(2^62 + 0.5)",
     kFloor,
     {0xC03D, 0x8000000000000001},
     kZero,
     {0xC03D, 0x8000000000000002}},
    {"floor -(2^63 - 0.5) carries into the exponent",
     kFloor,
     {0xC03D, 0xFFFFFFFFFFFFFFFF},
     kZero,
     {0xC03E, 0x8000000000000000}},
    {"trunc -2.5 is -2", kTrunc, {0xC000, 0xA000000000000000}, kZero, {0xC000, 0x8000000000000000}},
    {"fmax of a quiet NaN and 1 is 1", kFmax, {0x7FFF, 0xC000000000000000}, kOne, kOne},
    {"fmax of equal values is the second", kFmax, kZero, kMinusZero, kMinusZero},
    {"pow x^3 is x (x x)",
     kPow,
     {0x3FFF, 0x8000000000000001},
     {0x4000, 0xC000000000000000},
     {0x3FFF, 0x8000000000000003}},
    {"pow x^-2 is (1/x)^2",
     kPow,
     {0x4000, 0xC000000000000000},
     {0xC000, 0x8000000000000000},
     {0x3FFB, 0xE38E38E38E38E38F}},
    {"pow of a quiet NaN to 0 is 1", kPow, {0x7FFF, 0xC000000000000000}, kZero, kOne},
    {"pow of a signalling NaN to 0 is NaN",
     kPow,
     {0x7FFF, 0xA000000000000000},
     kZero,
     {0x7FFF, 0xE000000000000000}},
    {"pow 1 to a NaN is 1", kPow, kOne, {0x7FFF, 0xC000000000000000}, kOne},
    {"pow -2 to 1.5 is the indefinite",
     kPow,
     {0xC000, 0x8000000000000000},
     {0x3FFF, 0xC000000000000000},
     kIndefinite},
    {"pow 4 to 1.5 is 8",
     kPow,
     {0x4001, 0x8000000000000000},
     {0x3FFF, 0xC000000000000000},
     {0x4002, 0x8000000000000000}},
    {"pow 2 to 10", kPow, kTwo, {0x4002, 0xA000000000000000}, {0x4009, 0x8000000000000000}},
};

// Runs one table operation on the software type. The unqualified Sqrt, Floor, Trunc, Fmax and Pow
// are found through their argument's type, as this code stands outside namespace qal.
SoftExtended Apply(Op op, SoftExtended a, SoftExtended b) {
  switch (op) {
    case kAdd:
      return a + b;
    case kSubtract:
      return a - b;
    case kMultiply:
      return a * b;
    case kDivide:
      return a / b;
    case kSqrt:
      return Sqrt(a);
    case kFloor:
      return Floor(a);
    case kTrunc:
      return Trunc(a);
    case kFmax:
      return Fmax(a, b);
    case kPow:
      return Pow(a, b);
  }
  // Each enumerator has returned by now; this only gives the function a result for a value outside
  // the enumeration.
  return a;
}

TEST(SoftExtended, KnownResultsToTheBit) {
  for (const Case& c : kCases) {
    const SoftExtended result = Apply(c.op, Of(c.a), Of(c.b));
    EXPECT_EQ(Describe(result), Describe(Of(c.expected))) << c.name;
  }
}

TEST(SoftExtended, ConversionsToTheBit) {
  using qal::test::Bits;
  using qal::test::FromBits;
  struct ToDouble {
    const char* name;
    Pattern from;
    // The double is given as bits, so the sign of zero and a NaN's payload are checked too.
    uint64_t expected;
  };
  // A double keeps 53 of the 64 significand bits, so the low 11 are rounded off and 0x400 there is
  // exactly half. 1 + 0x400 ties to the even 1, and 0x401 rounds up. A NaN's payload is shifted by
  // the same 11 bits: 0x800 becomes 1.
  const ToDouble toDouble[] = {
      {"1 + 2^-53 ties to even 1", {0x3FFF, 0x8000000000000400}, 0x3FF0000000000000},
      {"1 + 2^-53 + 2^-63 rounds up", {0x3FFF, 0x8000000000000401}, 0x3FF0000000000001},
      {"2^1024 overflows", {0x43FF, 0x8000000000000000}, 0x7FF0000000000000},
      {"the largest double + half an ulp ties to even: overflow",
       {0x43FE, 0xFFFFFFFFFFFFFC00},
       0x7FF0000000000000},
      {"2^-1075 ties to +0", {0x3BCC, 0x8000000000000000}, 0},
      {"-1.5 x 2^-1075 rounds to -2^-1074", {0xBBCC, 0xC000000000000000}, 0x8000000000000001},
      {"a subnormal double rounds up to the smallest normal",
       {0x3C00, 0xFFFFFFFFFFFFFFFF},
       0x0010000000000000},
      {"a subnormal double rounded", {0x3BFF, 0xC000000000000000}, 0x0006000000000000},
      {"a NaN keeps its highest payload bits", {0xFFFF, 0xC000000000000800}, 0xFFF8000000000001},
      {"an extended subnormal is 0", {0x0000, 0x4000000000000000}, 0},
  };
  for (const ToDouble& c : toDouble) {
    EXPECT_EQ(Bits(static_cast<double>(Of(c.from))), c.expected) << c.name;
  }
  struct FromDouble {
    const char* name;
    uint64_t from;
    Pattern expected;
  };
  // Widening shifts the other way, by 11 bits, so payload 1 becomes 0x800, and quieting sets bit
  // 62. The smallest subnormal double, 2^-1074, is a normal extended value with the field 16383 -
  // 1074 = 0x3BCD.
  const FromDouble fromDouble[] = {
      {"the smallest subnormal double", 1, {0x3BCD, 0x8000000000000000}},
      {"-0", 0x8000000000000000, kMinusZero},
      {"a signalling NaN is quieted", 0x7FF0000000000001, {0x7FFF, 0xC000000000000800}},
      {"-inf", 0xFFF0000000000000, {0xFFFF, 0x8000000000000000}},
  };
  for (const FromDouble& c : fromDouble) {
    EXPECT_EQ(Describe(SoftExtended(FromBits(c.from))), Describe(Of(c.expected))) << c.name;
  }
  // The magnitude 2^63 does not fit in int64_t, so negating the integer first would overflow. The
  // expected field is the sign bit plus 16383 + 63 = 0x403E.
  EXPECT_EQ(Describe(SoftExtended(INT64_MIN)), Describe(Of({0xC03E, 0x8000000000000000})));
  EXPECT_EQ(Describe(SoftExtended(int32_t{-3})), Describe(Of({0xC000, 0xC000000000000000})));
  // Truncation: the x87's integer indefinite for NaN and out of range.
  EXPECT_EQ(static_cast<int64_t>(Of({0xC000, 0xB99999999999999A})), -2);
  // 2^63 is one more than the largest int64_t, so it counts as out of range.
  EXPECT_EQ(static_cast<int64_t>(Of({0x403E, 0x8000000000000000})), INT64_MIN);
  EXPECT_EQ(static_cast<int64_t>(Of(kIndefinite)), INT64_MIN);
  // The value is 2^63 - 0.5. Truncation gives 2^63 - 1, which just fits; rounding to nearest would
  // leave the range.
  EXPECT_EQ(static_cast<int64_t>(Of({0x403D, 0xFFFFFFFFFFFFFFFF})), INT64_MAX);
  // frexp and ldexp, through the subnormal range.
  int exponent = 0;
  // Three units of 2^-16445 are 0.75 x 2^-16443, so the fraction comes back normalised although
  // the input is subnormal.
  EXPECT_EQ(Describe(Frexp(Of({0x0000, 0x0000000000000003}), &exponent)),
            Describe(Of({0x3FFE, 0xC000000000000000})));
  EXPECT_EQ(exponent, -16443);
  // 2^-16445 is the smallest subnormal. Half of it, on the next line, ties to the even 0, and
  // 2^16384 is one power past the largest finite exponent.
  EXPECT_EQ(Describe(Ldexp(Of(kOne), -16445)), Describe(Of({0x0000, 1})));
  EXPECT_EQ(Describe(Ldexp(Of(kOne), -16446)), Describe(Of(kZero)));
  EXPECT_EQ(Describe(Ldexp(Of(kOne), 16384)), Describe(Of(kInfinity)));
  // The parts mean significand x 2^exponent. With the leading bit at 63, the exponent field is
  // 16383 + 63 - 77 = 0x3FF1.
  EXPECT_EQ(Describe(qal::SoftExtended::FromParts(0xD1B71758E219652C, -77)),
            Describe(Of({0x3FF1, 0xD1B71758E219652C})));
}

TEST(SoftExtended, ComparisonsAreTheX87s) {
  const SoftExtended nan = Of({0x7FFF, 0xC000000000000000}), one = Of(kOne);
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(nan != nan);
  // A NaN is unordered, so each of the four comparisons must be false; one that held would make
  // the whole expression true.
  EXPECT_FALSE(nan < one || nan > one || nan <= one || nan >= one);
  EXPECT_TRUE(Of(kZero) == Of(kMinusZero));
  EXPECT_FALSE(Of(kMinusZero) < Of(kZero));
  EXPECT_TRUE(Of({0x0000, 0xFFFFFFFFFFFFFFFF}) < Of(kSmallestNormal));
  // Among negatives the smaller magnitude is the greater value: -2^-16445 lies above -2^-16382.
  EXPECT_TRUE(Of({0x8000, 1}) > -Of(kSmallestNormal));
  EXPECT_TRUE(-Of(kInfinity) < -Of(kLargest));
}

#if defined(__x86_64__)
// The table's results are the x87's own.
TEST(SoftExtended, KnownResultsAreTheX87s) {
  using qal::test::Soft;
  using qal::test::X87;
  // Running the same rows on long double checks the expected column itself, not just the software
  // type.
  for (const Case& c : kCases) {
    const long double a = X87(Of(c.a)), b = X87(Of(c.b));
    long double r = 0;
    switch (c.op) {
      case kAdd:
        r = a + b;
        break;
      case kSubtract:
        r = a - b;
        break;
      case kMultiply:
        r = a * b;
        break;
      case kDivide:
        r = a / b;
        break;
      case kSqrt:
        r = sqrtl(a);
        break;
      case kFloor:
        r = floorl(a);
        break;
      case kTrunc:
        r = truncl(a);
        break;
      case kFmax:
        r = qal::test::libraryFmax(a, b);
        break;
      case kPow:
        r = powl(a, b);
        break;
    }
    // The result goes back to the software type so that both table tests compare the same text,
    // down to NaN payloads and the sign of zero.
    EXPECT_EQ(Describe(Soft(r)), Describe(Of(c.expected))) << c.name;
  }
}

// 200,000 random pairs per operation (soft_extended_compare runs millions).
TEST(SoftExtended, RandomPairsAgreeWithTheX87) {
  int count = 0;
  const qal::test::Operation* operations = qal::test::Operations(&count);
  for (int o = 0; o < count; ++o) {
    // The seed depends only on the operation's position, so each operation starts from its own
    // fixed seed. Reordering the operations changes which seed each one gets.
    qal::test::Draws draws(0x5EED + static_cast<uint64_t>(o));
    int differ = 0;
    for (int i = 0; i < 200000; ++i) {
      SoftExtended a, b;
      draws.Pair(&a, &b);
      // The && advances the counter only on a disagreement. Every one is counted, but only the
      // first three are printed.
      if (!operations[o].agree(a, b) && ++differ <= 3) {
        ADD_FAILURE() << operations[o].name << " differs for " << Describe(a) << ", "
                      << Describe(b);
      }
    }
    // Reports the full number of disagreements, including those not printed above.
    EXPECT_EQ(differ, 0) << operations[o].name;
  }
}
#endif

}  // namespace
