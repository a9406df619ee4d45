/*
 * Puts a table of entry points through a fixed pseudo-random workload and records the answers as
 * 64-bit patterns, so that the runs of two builds can be compared result by result.
 * RunDifferential sets the file-level state, which the helpers share, and calls OneSeries for each
 * series; the Keep functions append to the caller's run. Each draw advances one generator, so
 * adding, dropping or reordering a draw changes all the data after it. The shared state allows one
 * run at a time.
 */
#include "differential.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

enum { kSeriesCount = 1200, kLowestOrder = -4, kHighestOrder = 10, kHighestDegree = 5 };

/* Must not be zero: the shifts and XORs would then yield zero for ever. */
static uint64_t rngState;

/* xorshift64*: the same sequence on every platform. */
static uint64_t Next(void) {
  rngState ^= rngState >> 12;
  rngState ^= rngState << 25;
  rngState ^= rngState >> 27;
  /* The product only scrambles the output; the state itself stays as the shifts left it. */
  return rngState * 0x2545F4914F6CDD1Dull;
}

/* Values are made exactly (integers scaled by powers of two), so every build starts from the
 * same bits whatever its own arithmetic. */
static double Uniform(void) { /* [-1024, 1024), 53 random bits */
  /* The top 53 bits less 2^52 lie in [-2^52, 2^52), which a double holds exactly; 2^-42 scales
     that to 2^10 either side of zero. */
  return ldexp((double)(int64_t)(Next() >> 11) - 0x1p52, -42);
}
static double Unit(void) { /* (0, 1) */
  /* Setting the low bit rules out 0, and the largest integer, 2^53 - 1, stays below 1 after
     scaling. */
  return ldexp((double)((Next() >> 11) | 1), -53);
}
static double Wide(void) {
  /* One draw per statement: the order of evaluation of arguments is unspecified. */
  const int exponent = (int)(Next() % 120) - 112;
  /* The exponent runs from -112 to 7, so magnitudes run from 2^-112 to just under 2^60 and are
     never zero. */
  const double magnitude = ldexp((double)((Next() >> 11) | 1), exponent);
  return (Next() & 1) ? -magnitude : magnitude;
}
static double NearlyConstant(void) { /* 2^20 plus a few multiples of 2^-32 */
  /* Doubles from 2^52 are spaced 1 apart, so adding 0 to 63 is exact. */
  return ldexp(0x1p52 + (double)(Next() % 64), -32);
}

/* kKindCount stays last, since OneSeries takes the series number modulo it. */
enum Kind { kUniform, kUnit, kIntegers, kWide, kNearlyConstant, kTimeStamps, kKindCount };

static double ValueOf(int kind) {
  switch (kind) {
    case kUniform:
      return Uniform();
    case kUnit:
      return Unit();
    case kIntegers:
      return (double)((int)(Next() % 201) - 100);
    case kWide:
      return Wide();
    /* Only kNearlyConstant arrives here, as OneSeries makes time stamps itself. */
    default:
      return NearlyConstant();
  }
}

static const QalApi* api;
static void (*release)(void*);
static DifferentialRun* run;
static uint32_t series;

static void Keep(const char* what, int32_t argument, uint64_t bits) {
  if (run->count == run->capacity) {
    const size_t capacity = run->capacity == 0 ? 4096 : run->capacity * 2;
    DifferentialResult* grown = realloc(run->results, capacity * sizeof *grown);
    /* The results so far stay in the run; only the new one is dropped, and the flag marks the run
       as incomplete. */
    if (grown == NULL) {
      run->failed = 1;
      return;
    }
    run->results = grown;
    run->capacity = capacity;
  }
  DifferentialResult* result = &run->results[run->count++];
  result->series = series;
  result->argument = argument;
  /* Only the pointer is stored, so the name must outlive the results; the callers pass string
     literals. */
  result->what = what;
  result->bits = bits;
}

static void KeepReal(const char* what, int32_t argument, double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  Keep(what, argument, bits);
}

static void KeepInteger(const char* what, int32_t argument, int32_t value) {
  /* Going through uint32_t prevents sign extension: -1 is kept as 0x00000000ffffffff. */
  Keep(what, argument, (uint64_t)(uint32_t)value);
}

static void KeepStamp(const char* what, int32_t argument, StatTimeStamp* record) {
  /* The date fills the high 32 bits and the time the low 32; a null record is kept as all ones. */
  Keep(what, argument,
       record == NULL ? ~0ull : (uint64_t)(uint32_t)record->date << 32 | record->time);
  /* Also called for a null record, so the release function has to accept null. */
  release(record);
}

static void Statistics(const StatHandle* h) {
  KeepInteger("StatCount", 0, api->StatCount(h));
  KeepReal("StatMean", 0, api->StatMean(h));
  KeepReal("StatSum", 0, api->StatSum(h));
  KeepReal("StatMin", 0, api->StatMin(h));
  KeepReal("StatMax", 0, api->StatMax(h));
  KeepReal("StatRange", 0, api->StatRange(h));
  KeepReal("StatVariance", 0, api->StatVariance(h));
  KeepReal("StatStdDev", 0, api->StatStdDev(h));
  KeepReal("StatVarianceSel", 0, api->StatVarianceSel(h));
  KeepReal("StatStdDevSel", 0, api->StatStdDevSel(h));
  KeepReal("StatSkew", 0, api->StatSkew(h));
  KeepReal("StatSkewSel", 0, api->StatSkewSel(h));
}

static void Moments(const StatHandle* h, int32_t offset) {
  for (int32_t order = kLowestOrder; order <= kHighestOrder; ++order) {
    KeepReal("StatCentralMoment", offset + order, api->StatCentralMoment(h, &order));
    KeepReal("StatCommonMoment", offset + order, api->StatCommonMoment(h, &order));
  }
}

static void Items(const StatHandle* h, int32_t count, int32_t offset) {
  for (int32_t i = 0; i < count; ++i) KeepReal("StatGetItem", offset + i, api->StatGetItem(h, &i));
}

static void Polynomial(const char* what, const StatHandle* coefficients, int32_t offset,
                       double middle) {
  const double points[] = {0.5, -3.25, 17.0, middle};
  for (int p = 0; p < 4; ++p) {
    KeepInteger(what, offset + p, api->StatPoly(coefficients, &points[p]));
  }
}

static void Fits(const StatHandle* x, const StatHandle* y, double middle, int32_t offset) {
  /* Each degree has its own block of 100 arguments: degree 3 puts its coefficients from offset +
     300 and its StatPoly results at offset + 350 to 353. */
  for (int32_t degree = 0; degree <= kHighestDegree; ++degree) {
    StatHandle fit = api->StatLS(x, y, &degree);
    const int32_t terms = api->StatCount(&fit);
    const int32_t at = offset + 100 * degree;
    /* Only whether a handle came back is kept, because handle values differ from one load of the
       module to the next. */
    KeepInteger("StatLS", at, fit != 0);
    KeepInteger("StatCount", at, terms);
    Items(&fit, terms, at);
    Polynomial("StatPoly", &fit, at + 50, middle);
    api->StatFree(&fit);
  }
}

static void OneSeries(void) {
  const int kind = (int)(series % kKindCount);
  /* Every sixteenth series has 200 to 499 values, the others 0 to 47, so empty series occur too. */
  const int32_t count = series % 16 == 15 ? 200 + (int32_t)(Next() % 300) : (int32_t)(Next() % 48);
  const int32_t capacity = (int32_t)(Next() % 8);
  StatHandle y = api->StatInitEx(&capacity);
  StatHandle x = api->StatInit();
  double middle = 0.0;
  for (int32_t k = 0; k < count; ++k) {
    if (kind == kTimeStamps) {
      const int32_t date = 40000 + (int32_t)(Next() % 40000);
      const uint32_t time = (uint32_t)(Next() % 864000000u);
      const StatTimeStamp stamp = {date, time};
      api->StatAddTimeStamp(&y, &stamp);
    } else {
      const double value = ValueOf(kind);
      api->StatAdd(&y, &value);
    }
    /* Increasing positions with random gaps, or scattered ones for every third series. */
    const double position = series % 3 == 2 ? Uniform() : ldexp((double)(4 * k + Next() % 4), -2);
    api->StatAdd(&x, &position);
    /* With 5 values this keeps the position at k = 2; an empty series leaves 0. */
    if (k == count / 2) middle = position;
  }

  Statistics(&y);
  Moments(&y, 0);
  if (kind == kTimeStamps) Items(&y, count, 0); /* day values of the stamps */
  const int32_t first = 0;
  KeepStamp("StatMeanTimeStamp", 0, api->StatMeanTimeStamp(&y));
  KeepStamp("StatGetItemTimeStamp", 0, api->StatGetItemTimeStamp(&y, &first));
  Fits(&x, &y, middle, kDifferentialFitsBefore);
  /* Here the data themselves serve as coefficients, which gives polynomials of up to 499 terms. */
  Polynomial("StatPoly", &y, 1000, middle);

  /* Sorting changes the order of every later pass. */
  KeepReal("StatMedian", 0, api->StatMedian(&y));
  KeepStamp("StatMedianTimeStamp", 0, api->StatMedianTimeStamp(&y));
  KeepInteger("StatSort", 0, api->StatSort(&y));
  Items(&y, count, 10000);
  Moments(&y, 100);
  /* Only y has been sorted, so the same x positions now meet the y values in another order. */
  Fits(&x, &y, middle, kDifferentialFitsAfter);

  StatHandle copy = api->StatDuplicate(&y);
  KeepInteger("StatDuplicate", 0, copy != 0);
  KeepReal("StatMean", 1, api->StatMean(&copy));
  /* Compared with the handle passed in, since the handle's own value would differ between runs. */
  KeepInteger("StatClear", 0, api->StatClear(&copy) == copy);
  KeepInteger("StatCount", 1, api->StatCount(&copy));
  KeepInteger("StatFree", 0, api->StatFree(&copy));
  api->StatFree(&x);
  KeepInteger("StatFree", 1, api->StatFree(&y));
}

void RunDifferential(const QalApi* entryPoints, void (*releaseRecord)(void*),
                     DifferentialRun* results) {
  api = entryPoints;
  release = releaseRecord;
  run = results;
  /* Earlier results are overwritten without being freed, so the caller frees them before reusing a
     run. */
  memset(run, 0, sizeof *run);
  /* Reseeding here gives each run the same inputs, whatever ran before. */
  rngState = 0x9E3779B97F4A7C15ull;
  /* The loop variable is the file-level series number, which Keep stamps on each result. */
  for (series = 0; series < kSeriesCount; ++series) OneSeries();
}

void WriteDifferential(FILE* out, const DifferentialRun* results) {
  /* One line per result in call order, so two outputs can be compared as text. */
  for (size_t i = 0; i < results->count; ++i) {
    const DifferentialResult* r = &results->results[i];
    fprintf(out, "%u %s(%d) 0x%016llx\n", (unsigned)r->series, r->what, (int)r->argument,
            (unsigned long long)r->bits);
  }
}
