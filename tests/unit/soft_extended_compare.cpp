// Compares the software extended type with the x87 over many random operand pairs per
// operation and prints, for each operation, how many pairs were tried and how many differ.
//
//   soft_extended_compare [PAIRS [SEED...]]     (default 10000000 pairs, seeds 1 and 2)
//
// Exits 1 when any pair differs.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "soft_extended_sample.h"

int main(int argc, char** argv) {
  const uint64_t pairs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
  uint64_t seeds[16] = {1, 2};
  int seedCount = 2;
  if (argc > 2) {
    seedCount = 0;
    for (int i = 2; i < argc && seedCount < 16; ++i)
      seeds[seedCount++] = std::strtoull(argv[i], nullptr, 10);
  }
  int count = 0;
  const qal::test::Operation* operations = qal::test::Operations(&count);
  uint64_t differing = 0;
  for (int s = 0; s < seedCount; ++s) {
    for (int o = 0; o < count; ++o) {
      qal::test::Draws draws(seeds[s] * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(o));
      uint64_t differ = 0;
      for (uint64_t i = 0; i < pairs; ++i) {
        qal::SoftExtended a, b;
        draws.Pair(&a, &b);
        if (!operations[o].agree(a, b)) {
          if (++differ <= 3) {
            std::printf("  %s differs: a = %04x:%016" PRIx64 ", b = %04x:%016" PRIx64 "\n",
                        operations[o].name, a.SignExponent(), a.Significand(), b.SignExponent(),
                        b.Significand());
          }
        }
      }
      std::printf("seed %" PRIu64 " %-22s %" PRIu64 " pairs, %" PRIu64 " differ\n", seeds[s],
                  operations[o].name, pairs, differ);
      differing += differ;
    }
  }
  return differing == 0 ? 0 : 1;
}
