/* Compares two builds' differential results (differential_dump's files) result by result and
 * prints where they differ. Builds whose power functions differ (glibc's and mingw-w64's powl)
 * may differ only in results that go through the power function with an exponent outside -3..3
 * or of 1.5: moments of such orders, skewness, and fits of degree 2 or more; any other
 * difference fails.
 *
 *   differential_compare linux.txt windows.txt */
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "differential.h"

typedef struct Line {
  unsigned series;
  char what[32];
  long argument;
  uint64_t bits;
} Line;

static int ReadLine(FILE* in, Line* line) {
  return fscanf(in, "%u %31[^(](%ld) 0x%" SCNx64, &line->series, line->what, &line->argument,
                &line->bits) == 4;
}

/* The kinds of result that go through the power function. */
enum Class { kOther, kMoment, kSkewness, kFit, kClassCount };
static const char* const kClassNames[kClassCount] = {
    "other results", "moments of orders outside -3..3", "skewness", "fits of degree 2 or more"};

static enum Class ClassOf(const Line* line) {
  if (line->argument >= kDifferentialFitsBefore) {
    const long base =
        line->argument >= kDifferentialFitsAfter ? kDifferentialFitsAfter : kDifferentialFitsBefore;
    return (line->argument - base) / 100 >= 2 ? kFit : kOther;
  }
  if (strcmp(line->what, "StatCentralMoment") == 0 || strcmp(line->what, "StatCommonMoment") == 0) {
    const long order = line->argument > 50 ? line->argument - 100 : line->argument;
    return order < -3 || order > 3 ? kMoment : kOther;
  }
  if (strcmp(line->what, "StatSkew") == 0 || strcmp(line->what, "StatSkewSel") == 0) {
    return kSkewness;
  }
  return kOther;
}

/* Units in the last place between two doubles of the same sign; their distance in the bit
 * patterns otherwise (never small). */
static uint64_t Ulps(uint64_t a, uint64_t b) {
  return a > b ? a - b : b - a;
}

static double RelativeDifference(uint64_t a, uint64_t b) {
  double x, y;
  memcpy(&x, &a, sizeof x);
  memcpy(&y, &b, sizeof y);
  const double larger = fabs(x) > fabs(y) ? fabs(x) : fabs(y);
  return larger == 0 ? 0 : fabs(x - y) / larger;
}

static int IsReal(const Line* line) {
  return strcmp(line->what, "StatLS") != 0 && strcmp(line->what, "StatCount") != 0 &&
         strcmp(line->what, "StatPoly") != 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: differential_compare first.txt second.txt\n");
    return 2;
  }
  FILE* first = fopen(argv[1], "r");
  FILE* second = fopen(argv[2], "r");
  if (first == NULL || second == NULL) {
    printf("FAIL cannot read %s\n", first == NULL ? argv[1] : argv[2]);
    return 1;
  }
  unsigned long total[kClassCount] = {0}, differing[kClassCount] = {0}, results = 0;
  /* Differing reals by 1 ulp, by 2 to 16, by more; the largest relative difference. */
  unsigned long byUlps[kClassCount][3] = {{0}};
  double worst[kClassCount] = {0};
  unsigned long unexplained = 0;
  Line a, b;
  for (;;) {
    const int gotA = ReadLine(first, &a), gotB = ReadLine(second, &b);
    if (!gotA || !gotB) {
      if (gotA != gotB) {
        printf("FAIL the files end after different numbers of results (%lu read)\n", results);
        return 1;
      }
      break;
    }
    ++results;
    if (a.series != b.series || strcmp(a.what, b.what) != 0 || a.argument != b.argument) {
      printf("FAIL result %lu is %u %s(%ld) in one file, %u %s(%ld) in the other\n", results,
             a.series, a.what, a.argument, b.series, b.what, b.argument);
      return 1;
    }
    const enum Class c = ClassOf(&a);
    ++total[c];
    if (a.bits == b.bits) continue;
    ++differing[c];
    if (IsReal(&a)) {
      const uint64_t ulps = Ulps(a.bits, b.bits);
      ++byUlps[c][ulps == 1 ? 0 : ulps <= 16 ? 1 : 2];
      const double relative = RelativeDifference(a.bits, b.bits);
      if (relative > worst[c]) worst[c] = relative;
    }
    if (c == kOther && ++unexplained <= 10) {
      printf("FAIL series %u %s(%ld): 0x%016" PRIx64 " and 0x%016" PRIx64 "\n", a.series, a.what,
             a.argument, a.bits, b.bits);
    }
  }
  unsigned long all = 0;
  for (int c = 0; c < kClassCount; ++c) all += differing[c];
  printf("differential_compare: %lu results, %lu differ\n", results, all);
  for (int c = 0; c < kClassCount; ++c) {
    printf("  %-32s %7lu of %7lu differ", kClassNames[c], differing[c], total[c]);
    if (differing[c] != 0) {
      printf(": reals by 1 ulp %lu, by 2-16 ulp %lu, by more %lu (relative at most %.2g)",
             byUlps[c][0], byUlps[c][1], byUlps[c][2], worst[c]);
    }
    printf("\n");
  }
  return unexplained == 0 ? 0 : 1;
}
