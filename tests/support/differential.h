/* The same generated series through any build of the module, every result kept as a bit
 * pattern, so that two builds can be compared result by result: series of several lengths and
 * kinds of value (uniform, small integers, wide magnitudes, nearly constant, time stamps), every
 * entry point, moments of orders -4 to 10 before and after sorting, fits of degree 0 to 5 and
 * their evaluation. */
#ifndef QAL_TESTS_DIFFERENTIAL_H
#define QAL_TESTS_DIFFERENTIAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "qal_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a result's argument says: the order of a moment before sorting, 100 + the order after;
 * StatGetItem(i) a stored value, (10000 + i) after sorting; StatPoly(1000 + p) the series itself as
 * coefficients at point p; and for fits (StatLS, StatCount, StatGetItem, StatPoly of the fit)
 * kDifferentialFitsBefore or kDifferentialFitsAfter plus 100 x the degree, plus the coefficient's
 * index, or 50 plus the point. */
enum { kDifferentialFitsBefore = 100000, kDifferentialFitsAfter = 200000 };

typedef struct DifferentialResult {
  uint32_t series;  /* the generated series it belongs to */
  int32_t argument; /* the order, index, degree or point it was asked for */
  const char* what; /* the entry point that answered it */
  uint64_t bits;    /* reals as bit patterns, integers as values, time stamps as date, time */
} DifferentialResult;

typedef struct DifferentialRun {
  DifferentialResult* results;
  size_t count;
  size_t capacity;
  int failed; /* an allocation of the run itself failed: the results are incomplete */
} DifferentialRun;

/* Runs every generated series through `api`; time-stamp records are given to `releaseRecord`.
 * The caller frees run->results. */
void RunDifferential(const QalApi* api, void (*releaseRecord)(void*), DifferentialRun* run);

/* One line per result: "series what(argument) 0x<bits>". */
void WriteDifferential(FILE* out, const DifferentialRun* run);

#ifdef __cplusplus
}
#endif

#endif
