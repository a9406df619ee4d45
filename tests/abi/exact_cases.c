/* Exact cases through the exported entry points, the way the server calls them: every argument
 * by address. Reals are compared as bit patterns. The expected bits were derived independently
 * of the library (comments give the derivation); none depends on the caller's control words, so
 * the table also runs after a host has set 53-bit x87 precision. */
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "bits.h"
#include "qal_api.h"

/* Checks add to this count and carry on, so one run reports every mismatch instead of stopping at
   the first. */
static int failures;
/* RunExactCases sets this and `release` before the first case; the helpers below call through them
   without a check. */
static const QalApi* api;
static void (*release)(void*);

/* Comparing bits tells -0.0 from +0.0, which == would treat as equal; the signed-zero cases in
   MeanCases depend on it. */
static void ExpectReal(const char* what, double got, double expected) {
  if (Bits(got) != Bits(expected)) {
    printf("FAIL %s: got %.17g (0x%016llx), expected %.17g (0x%016llx)\n", what, got,
           (unsigned long long)Bits(got), expected, (unsigned long long)Bits(expected));
    ++failures;
  }
}

/* For results that are fixed only up to rounding: within `ulps` units in the last place. */
static void ExpectNear(const char* what, double got, double expected, int ulps) {
  /* The slack scales with the expected value, so an expected 0 would leave none. Such results go
     through ExpectReal instead. */
  const double tolerance = fabs(expected) * DBL_EPSILON * ulps;
  /* The negated <= makes a NaN result fail: every comparison with NaN is false, so a plain > would
     let it pass. */
  if (!(fabs(got - expected) <= tolerance)) {
    printf("FAIL %s: got %.17g, expected %.17g within %d ulps\n", what, got, expected, ulps);
    ++failures;
  }
}

static void ExpectInt(const char* what, long long got, long long expected) {
  if (got != expected) {
    printf("FAIL %s: got %lld, expected %lld\n", what, got, expected);
    ++failures;
  }
}

/* The caller owns the returned handle and has to free it with StatFree. */
static StatHandle SeriesOf(const double* values, int count) {
  StatHandle handle = api->StatInit();
  for (int i = 0; i < count; ++i) api->StatAdd(&handle, &values[i]);
  return handle;
}

static double Item(StatHandle handle, int32_t index) {
  return api->StatGetItem(&handle, &index);
}

/* Takes ownership of the record: it is released whether or not the fields match, so callers can
   pass a call's result straight in and must not use it afterwards. */
static void ExpectStamp(const char* what, StatTimeStamp* got, int32_t date, uint32_t time) {
  if (got == NULL) {
    printf("FAIL %s: no record\n", what);
    ++failures;
    return;
  }
  if (got->date != date || got->time != time) {
    printf("FAIL %s: got (%d, %u), expected (%d, %u)\n", what, (int)got->date, (unsigned)got->time,
           (int)date, (unsigned)time);
    ++failures;
  }
  release(got);
}

static void LifecycleCases(void) {
  const StatHandle none = 0;
  StatHandle h = api->StatInit();
  ExpectInt("new series count", api->StatCount(&h), 0);
  /* Each add must answer the zero-based position it filled. The last one stores 32 * 0.5 = 16.0 at
     index 32, which is read back below. */
  for (int i = 0; i < 33; ++i) {
    const double value = i * 0.5;
    ExpectInt("StatAdd index", api->StatAdd(&h, &value), i);
  }
  ExpectReal("value kept through growth", Item(h, 32), 16.0);
  ExpectReal("first value kept", Item(h, 0), 0.0);
  /* With 33 values the valid indexes are 0 to 32, so 33 is the first one past the end. Both
     out-of-range sides answer 0.0. */
  ExpectReal("index count", Item(h, 33), 0.0);
  ExpectReal("negative index", Item(h, -1), 0.0);
  ExpectInt("StatClear answers its handle", api->StatClear(&h), h);
  ExpectInt("count after clear", api->StatCount(&h), 0);
  ExpectReal("item after clear", Item(h, 0), 0.0);

  const double five[] = {1, 2, 3, 4, 5};
  StatHandle source = SeriesOf(five, 5);
  StatHandle copy = api->StatDuplicate(&source);
  const double six = 6;
  /* The answer 5 is the count before the add. The source still counting 5 afterwards shows that
     the two series do not share their length. */
  ExpectInt("add to duplicate", api->StatAdd(&copy, &six), 5);
  ExpectInt("source unchanged", api->StatCount(&source), 5);
  ExpectReal("copy keeps values", Item(copy, 4), 5.0);

  /* Handle 0: neutral results, nothing allocated. */
  const double one = 1;
  const int32_t index = 0;
  ExpectInt("StatAdd(0)", api->StatAdd(&none, &one), 0);
  ExpectInt("StatCount(0)", api->StatCount(&none), 0);
  ExpectInt("StatClear(0)", api->StatClear(&none), 0);
  ExpectInt("StatDuplicate(0)", api->StatDuplicate(&none), 0);
  ExpectInt("StatFree(0)", api->StatFree(&none), 0);
  ExpectReal("StatGetItem(0)", api->StatGetItem(&none, &index), 0.0);

  ExpectInt("StatFree", api->StatFree(&h), 0);
  /* StatFree takes the handle through a const pointer, so `h` still holds the old number here; the
     library itself has to recognise it as dead and answer 0. */
  ExpectInt("stale handle after StatFree", api->StatCount(&h), 0);
  api->StatFree(&source);
  api->StatFree(&copy);
}

static void MeanCases(void) {
  const double values[] = {1, 2, 3, 10};
  StatHandle h = SeriesOf(values, 4);
  ExpectReal("mean 1,2,3,10", api->StatMean(&h), 4.0);
  ExpectReal("sum 1,2,3,10", api->StatSum(&h), 16.0);
  ExpectReal("min 1,2,3,10", api->StatMin(&h), 1.0);
  ExpectReal("max 1,2,3,10", api->StatMax(&h), 10.0);
  ExpectReal("range 1,2,3,10", api->StatRange(&h), 9.0);
  const double eleven = 11;
  api->StatAdd(&h, &eleven);
  /* The mean was already asked for above, so a value remembered from before the add would show as
     4.0 instead of (16 + 11) / 5 = 5.4. */
  ExpectReal("mean after add", api->StatMean(&h), 27.0 / 5.0);
  api->StatFree(&h);

  /* Running sum 1.8, mean 0.6 (nearest doubles); 0.6 x 3 in extended, rounded. */
  const double tenths[] = {0.4, 1.2, 0.2};
  h = SeriesOf(tenths, 3);
  /* The double nearest 0.6 times 3 lies exactly halfway between two doubles and ties to the even
     one, ending in CCC. The double nearest 1.8 ends in CCD, so a plain running sum fails here. */
  ExpectReal("sum 0.4,1.2,0.2", api->StatSum(&h), FromBits(0x3FFCCCCCCCCCCCCCull));
  api->StatFree(&h);

  /* The two zeros compare equal, so neither displaces the other and the first one added is
     expected as both minimum and maximum. The reversed series below must therefore answer -0.0
     twice. */
  const double zeros[] = {0.0, -0.0};
  h = SeriesOf(zeros, 2);
  ExpectReal("min +0,-0", api->StatMin(&h), 0.0);
  ExpectReal("max +0,-0", api->StatMax(&h), 0.0);
  api->StatFree(&h);
  const double negativeFirst[] = {-0.0, 0.0};
  h = SeriesOf(negativeFirst, 2);
  ExpectReal("min -0,+0", api->StatMin(&h), -0.0);
  ExpectReal("max -0,+0", api->StatMax(&h), -0.0);
  api->StatFree(&h);

  const double infinite[] = {INFINITY, INFINITY};
  h = SeriesOf(infinite, 2);
  /* The expected value is that of a search starting at DBL_MAX and accepting only smaller values:
     +inf is not smaller, so DBL_MAX remains. */
  ExpectReal("min of +inf series", api->StatMin(&h), DBL_MAX);
  ExpectReal("max of +inf series", api->StatMax(&h), INFINITY);
  api->StatFree(&h);

  h = api->StatInit();
  /* Dividing by a count of zero would give NaN; an empty series must answer 0.0. */
  ExpectReal("mean of no values", api->StatMean(&h), 0.0);
  ExpectReal("range of no values", api->StatRange(&h), 0.0);
  api->StatFree(&h);
}

static void VarianceCases(void) {
  const double values[] = {1, 2, 3, 10};
  StatHandle h = SeriesOf(values, 4);
  /* The deviations from 4 are -3, -2, -1 and 6, their squares add up to 50, and 50 / 4 = 12.5. The
     Sel variants divide by n - 1 instead, giving 50 / 3. */
  ExpectReal("variance 1,2,3,10", api->StatVariance(&h), 12.5);
  ExpectReal("stddev 1,2,3,10", api->StatStdDev(&h), FromBits(0x400C48C6001F0AC0ull));
  /* 12.5 x 4 / 3 in extended, rounded to double. */
  ExpectReal("variance sel 1,2,3,10", api->StatVarianceSel(&h), FromBits(0x4030AAAAAAAAAAABull));
  ExpectNear("stddev sel 1,2,3,10", api->StatStdDevSel(&h), sqrt(50.0 / 3.0), 1);
  api->StatFree(&h);

  const double four[] = {1, 2, 3, 4};
  h = SeriesOf(four, 4);
  ExpectReal("variance 1,2,3,4", api->StatVariance(&h), 1.25);
  ExpectReal("variance sel 1,2,3,4", api->StatVarianceSel(&h), FromBits(0x3FFAAAAAAAAAAAABull));
  api->StatFree(&h);

  /* sumSq/n - mean^2 cancels for these: the deviations give the true 0. */
  const double fives[] = {5, 5, 5};
  h = SeriesOf(fives, 3);
  ExpectReal("variance 5,5,5", api->StatVariance(&h), 0.0);
  ExpectReal("stddev sel 5,5,5", api->StatStdDevSel(&h), 0.0);
  api->StatFree(&h);
  const double single[] = {0.7};
  h = SeriesOf(single, 1);
  ExpectReal("variance of 0.7 alone", api->StatVariance(&h), 0.0);
  ExpectReal("stddev of 0.7 alone", api->StatStdDev(&h), 0.0);
  /* With one value n - 1 is 0, so the division has to be bypassed and 0.0 answered. */
  ExpectReal("variance sel of one value", api->StatVarianceSel(&h), 0.0);
  api->StatFree(&h);
}

static void SortCases(void) {
  const double values[] = {3, 1, 2};
  StatHandle h = SeriesOf(values, 3);
  /* StatMedian sorts the series in place, which is why the stored order read next is 1, 2, 3 and
     no longer 3, 1, 2. These reads must stay after the median call. */
  ExpectReal("median 3,1,2", api->StatMedian(&h), 2.0);
  ExpectReal("sorted position 0", Item(h, 0), 1.0);
  ExpectReal("sorted position 2", Item(h, 2), 3.0);
  ExpectInt("StatSort count", api->StatSort(&h), 3);
  const double zero = 0;
  api->StatAdd(&h, &zero);
  ExpectReal("value added after sort goes last", Item(h, 3), 0.0);
  /* The add has to cancel the sorted state. Taking the middle of the stored 1, 2, 3, 0 would give
     (2 + 3) / 2 = 2.5, while sorting again gives 0, 1, 2, 3 and (1 + 2) / 2 = 1.5. */
  ExpectReal("median after add", api->StatMedian(&h), 1.5);
  api->StatFree(&h);

  const double even[] = {4, 1, 3, 2};
  h = SeriesOf(even, 4);
  ExpectReal("median 4,1,3,2", api->StatMedian(&h), 2.5);
  api->StatFree(&h);
  const double largest[] = {DBL_MAX, DBL_MAX};
  h = SeriesOf(largest, 2);
  /* Adding the two middle values in double would overflow to infinity before the halving. */
  ExpectReal("median of two largest doubles", api->StatMedian(&h), DBL_MAX);
  api->StatFree(&h);
  const double opposite[] = {DBL_MAX, -DBL_MAX};
  h = SeriesOf(opposite, 2);
  ExpectReal("median of -max, max", api->StatMedian(&h), 0.0);
  api->StatFree(&h);

  const double withNan[] = {NAN, 2, NAN, 1, 3};
  h = SeriesOf(withNan, 5);
  /* NaN has no place in the order, so only the count is checked, not which value ends up where. */
  ExpectInt("sort with NaN", api->StatSort(&h), 5);
  ExpectInt("NaN series keeps its values", api->StatCount(&h), 5);
  api->StatFree(&h);
}

static void MomentCases(void) {
  const StatHandle none = 0;
  /* Positions 0 to 4 hold their own index as the order; position 5 holds -1. The entry points take
     the order by address, hence the array. */
  const int32_t orders[] = {0, 1, 2, 3, 4, -1};
  /* Order 0 is the exception to the 0.0 that handle 0 gives elsewhere: the moment is 1 even
     without a series. */
  ExpectReal("central order 0 of handle 0", api->StatCentralMoment(&none, &orders[0]), 1.0);
  ExpectReal("raw order 0 of handle 0", api->StatCommonMoment(&none, &orders[0]), 1.0);

  const double values[] = {1, 2, 3, 10};
  StatHandle h = SeriesOf(values, 4);
  ExpectReal("central 1", api->StatCentralMoment(&h, &orders[1]), 0.0);
  ExpectReal("central 2", api->StatCentralMoment(&h, &orders[2]), 12.5);
  /* The cubed deviations are -27, -8, -1 and 216, together 180, and 180 / 4 = 45. For order 4 they
     are 81 + 16 + 1 + 1296 = 1394. */
  ExpectReal("central 3", api->StatCentralMoment(&h, &orders[3]), 45.0);
  ExpectReal("central 4", api->StatCentralMoment(&h, &orders[4]), 1394.0 / 4.0);
  /* -1/3 - 1/2 - 1 + 1/6 = -5/3, and a quarter of that is -5/12. The thirds are inexact in binary,
     so a tolerance is used. */
  ExpectNear("central -1", api->StatCentralMoment(&h, &orders[5]), -5.0 / 12.0, 2);
  ExpectReal("raw 1", api->StatCommonMoment(&h, &orders[1]), 4.0);
  ExpectReal("raw 2", api->StatCommonMoment(&h, &orders[2]), 28.5);
  ExpectReal("raw 3", api->StatCommonMoment(&h, &orders[3]), 259.0);
  ExpectReal("raw 4", api->StatCommonMoment(&h, &orders[4]), 10098.0 / 4.0);
  ExpectNear("skew 1,2,3,10", api->StatSkew(&h), 45.0 / pow(12.5, 1.5), 2);
  /* The Sel form multiplies the skewness by sqrt(n(n - 1)) / (n - 2), which for n = 4 is sqrt(12)
     / 2. */
  ExpectNear("skew sel 1,2,3,10", api->StatSkewSel(&h), 45.0 / pow(12.5, 1.5) * sqrt(12.0) / 2.0,
             4);
  api->StatFree(&h);

  const double four[] = {1, 2, 3, 4};
  h = SeriesOf(four, 4);
  /* The deviations -1.5, -0.5, 0.5 and 1.5 cancel exactly when cubed, so the result must be +0.0
     to the bit. */
  ExpectReal("central 3 of 1,2,3,4", api->StatCentralMoment(&h, &orders[3]), 0.0);
  ExpectReal("skew of 1,2,3,4", api->StatSkew(&h), 0.0);
  ExpectReal("skew sel of 1,2,3,4", api->StatSkewSel(&h), 0.0);
  api->StatFree(&h);

  const double three[] = {1, 2, 3};
  h = SeriesOf(three, 3);
  /* The mean is 2, so the middle deviation is 0 and its power -1 is +infinity, which outweighs the
     -1 and 1 from the other two. */
  ExpectReal("zero deviation to order -1", api->StatCentralMoment(&h, &orders[5]), INFINITY);
  api->StatFree(&h);
}

/* The power function is the platform's own (glibc's powl on Linux, mingw-w64's on Windows), and
 * the two round differently where a power is not exact and its exponent lies outside -3..3 or is
 * 1.5. Only results that go through such a power may differ between platforms, and only in the
 * last bits: here, on the series 1, 2, 4 (mean 7/3), the central moments of orders 5 and -4
 * (powers of the inexact deviations) and the skewness are fixed up to rounding, while every other
 * result, the raw moments of the same orders among them (exact powers of 1, 2 and 4), is the same
 * to the bit everywhere. */
static void PowerFunctionCases(void) {
  const double values[] = {1, 2, 4};
  StatHandle h = SeriesOf(values, 3);
  ExpectReal("mean 1,2,4", api->StatMean(&h), FromBits(0x4002AAAAAAAAAAABull)); /* 7/3 */
  ExpectReal("sum 1,2,4", api->StatSum(&h), 7.0);
  ExpectReal("range 1,2,4", api->StatRange(&h), 3.0);
  /* (1 + 2^k + 4^k) / 3 in extended, rounded to double. */
  static const struct {
    /* Orders of opposite sign share their fraction bits: order 4 gives 273 / 3 = 91, order -4
       gives (1 + 1/16 + 1/256) / 3 = 91/256. */
    int32_t order;
    uint64_t bits;
  } raw[] = {{4, 0x4056C00000000000ull},
             {5, 0x4076055555555555ull},
             {8, 0x40D56AC000000000ull},
             {-4, 0x3FD6C00000000000ull},
             {-5, 0x3FD6055555555555ull}};
  for (size_t i = 0; i < sizeof raw / sizeof raw[0]; ++i) {
    char what[48];
    snprintf(what, sizeof what, "raw moment %d of 1,2,4", (int)raw[i].order);
    ExpectReal(what, api->StatCommonMoment(&h, &raw[i].order), FromBits(raw[i].bits));
  }
  /* The deviations from the rounded mean, 1 - m, 2 - m and 4 - m, are exact doubles; the sums of
   * their 5th and -4th powers over 3, evaluated in real numbers and rounded, are the expected
   * values (the exact deviations -4/3, -1/3 and 5/3 would give 700/243 and 27.14866875). */
  const int32_t five = 5, minusFour = -4;
  ExpectNear("central moment 5 of 1,2,4", api->StatCentralMoment(&h, &five),
             FromBits(0x40070B96A673E27Bull), 4);
  ExpectNear("central moment -4 of 1,2,4", api->StatCentralMoment(&h, &minusFour),
             FromBits(0x403B260F27BB2FDFull), 4);
  /* m3 / m2^1.5 with m2 = 14/9 and m3 = (-64 - 1 + 125) / 81 = 60/81, rounded. */
  ExpectNear("skew 1,2,4", api->StatSkew(&h), FromBits(0x3FD86F70B564C5F2ull), 4);
  ExpectReal("median 1,2,4", api->StatMedian(&h), 2.0);
  api->StatFree(&h);
}

/* Both input series are freed before returning, so the fit has to stand on its own. The caller
   frees the fit, unless it is 0. */
static StatHandle FitOf(const double* x, const double* y, int count, int32_t degree) {
  StatHandle xs = SeriesOf(x, count);
  StatHandle ys = SeriesOf(y, count);
  StatHandle fit = api->StatLS(&xs, &ys, &degree);
  api->StatFree(&xs);
  api->StatFree(&ys);
  return fit;
}

static void RegressionCases(void) {
  const double x4[] = {1, 2, 3, 4}, y4[] = {3, 5, 7, 9};
  StatHandle fit = FitOf(x4, y4, 4, 1);
  /* A fit of degree d holds d + 1 coefficients, constant term first. Here y = 1 + 2x, for example
     9 = 1 + 2 * 4. */
  ExpectInt("line count", api->StatCount(&fit), 2);
  ExpectReal("line intercept", Item(fit, 0), 1.0);
  ExpectReal("line slope", Item(fit, 1), 2.0);
  api->StatFree(&fit);

  const double xn[] = {-1, -2, -3, -4}, yn[] = {-1, -3, -5, -7};
  fit = FitOf(xn, yn, 4, 1);
  ExpectReal("negative x intercept", Item(fit, 0), 1.0);
  ExpectReal("negative x slope", Item(fit, 1), 2.0);
  api->StatFree(&fit);

  const double x5[] = {0, 1, 2, 3, 4}, y5[] = {2, 0, 0, 2, 6};
  /* The points lie on y = x^2 - 3x + 2; at x = 4 that is 16 - 12 + 2 = 6. */
  fit = FitOf(x5, y5, 5, 2);
  ExpectReal("parabola c0", Item(fit, 0), 2.0);
  ExpectReal("parabola c1", Item(fit, 1), -3.0);
  ExpectReal("parabola c2", Item(fit, 2), 1.0);
  api->StatFree(&fit);

  const double xr[] = {1, 2, 3, 4, 5}, yr[] = {1, 3, 2, 5, 4};
  /* These points are not on a line. Both means are 3, the products of deviations add up to 8 and
     the squares of x's to 10: slope 0.8, intercept 3 - 0.8 * 3 = 0.6. */
  fit = FitOf(xr, yr, 5, 1);
  ExpectReal("scatter intercept", Item(fit, 0), 0.6);
  ExpectReal("scatter slope", Item(fit, 1), 0.8);
  api->StatFree(&fit);

  const double x3[] = {5, 6, 7}, y3[] = {1, 2, 4};
  fit = FitOf(x3, y3, 3, 0);
  ExpectReal("degree 0 is the mean of y", Item(fit, 0), FromBits(0x4002AAAAAAAAAAABull));
  api->StatFree(&fit);

  const double same[] = {2, 2, 2}, ys[] = {1, 2, 3};
  /* A single distinct x cannot fix two coefficients, so the answer is handle 0 and there is
     nothing to free. */
  ExpectInt("singular fit", FitOf(same, ys, 3, 1), 0);
  const StatHandle none = 0;
  const int32_t one = 1;
  ExpectInt("fit of handle 0", api->StatLS(&none, &none, &one), 0);
}

static int32_t PolyAt(const double* coefficients, int count, double x) {
  StatHandle h = SeriesOf(coefficients, count);
  const int32_t value = api->StatPoly(&h, &x);
  api->StatFree(&h);
  return value;
}

static void PolyCases(void) {
  const double line[] = {1, 2}, parabola[] = {2, -3, 1}, negative[] = {-7.9};
  const double big[] = {3e9}, wrapped[] = {4294967296.0 + 5.7}, huge[] = {1e19};
  /* 1 + 2 * 3.7 = 8.4, and the fraction is dropped, not rounded. The parabola gives 0.75 at 0.5
     and 8.75 at -1.5, hence 0 and 8. */
  ExpectInt("1+2x at 3.7", PolyAt(line, 2, 3.7), 8);
  ExpectInt("parabola at 4", PolyAt(parabola, 3, 4), 6);
  ExpectInt("parabola at 0.5", PolyAt(parabola, 3, 0.5), 0);
  ExpectInt("parabola at -1.5", PolyAt(parabola, 3, -1.5), 8);
  ExpectInt("-7.9 truncates toward zero", PolyAt(negative, 1, 2), -7);
  ExpectInt("3e9 keeps its low 32 bits", PolyAt(big, 1, 1), 3000000000LL - 4294967296LL);
  ExpectInt("2^32 + 5.7", PolyAt(wrapped, 1, 1), 5);
  /* 1e19 exceeds 2^63, so it fits no signed 64-bit integer. Its own low 32 bits are 0x89E80000, so
     the rule of the two cases above stops here and 0 is expected, as for NaN and infinity. */
  ExpectInt("beyond 64 bits", PolyAt(huge, 1, 1), 0);
  ExpectInt("NaN x", PolyAt(line, 2, NAN), 0);
  ExpectInt("infinite x", PolyAt(line, 2, INFINITY), 0);
}

static void TimeStampCases(void) {
  /* A day has 864000000 ticks, and a stamp is kept as one double, date + time / 864000000. Reading
     it back floors to the date and truncates the ticks, so -0.5 becomes day -1 plus half a day,
     and a tick stored slightly low comes back one less (3 as 2). */
  static const struct {
    StatTimeStamp in;
    /* At date 2^24 neighbouring doubles are about 3.22 ticks apart: 2 ticks round up to one step
       and read back as 3, while 863999999 rounds to the next day. At the largest date that carry
       wraps to the smallest 32-bit date. */
    StatTimeStamp out;
  } roundTrips[] = {
      {{60000, 432000000}, {60000, 432000000}},
      {{-1, 432000000}, {-1, 432000000}},
      {{60000, 1}, {60000, 0}},
      {{60000, 3}, {60000, 2}},
      {{60000, 863999000}, {60000, 863998999}},
      {{60000, 863999999}, {60000, 863999999}},
      {{60000, 864000000}, {60001, 0}},
      {{0, 4294967295u}, {4, 838967294}},
      {{16777216, 2}, {16777216, 3}},
      {{16777216, 863999999}, {16777217, 0}},
      {{2147483647, 863999999}, {-2147483647 - 1, 0}},
  };
  const int32_t first = 0;
  for (size_t i = 0; i < sizeof roundTrips / sizeof roundTrips[0]; ++i) {
    StatHandle h = api->StatInit();
    api->StatAddTimeStamp(&h, &roundTrips[i].in);
    char what[64];
    snprintf(what, sizeof what, "round trip (%d, %u)", (int)roundTrips[i].in.date,
             (unsigned)roundTrips[i].in.time);
    ExpectStamp(what, api->StatGetItemTimeStamp(&h, &first), roundTrips[i].out.date,
                roundTrips[i].out.time);
    api->StatFree(&h);
  }

  StatHandle h = api->StatInit();
  const StatTimeStamp noon = {60000, 432000000}, odd = {0, 4294967295u};
  api->StatAddTimeStamp(&h, &noon);
  api->StatAddTimeStamp(&h, &odd);
  ExpectReal("noon as a day value", Item(h, 0), 60000.5);
  /* The ticks are not reduced to one day: 4294967295 / 864000000 is about 4.97 days. */
  ExpectReal("ticks beyond a day", Item(h, 1), FromBits(0x4013E254E451F4D7ull));
  api->StatFree(&h);

  const StatTimeStamp days[] = {{12, 0}, {10, 0}, {11, 0}};
  h = api->StatInit();
  for (int i = 0; i < 3; ++i) api->StatAddTimeStamp(&h, &days[i]);
  ExpectStamp("median time stamp", api->StatMedianTimeStamp(&h), 11, 0);
  /* Day 12 was added first; reading day 10 at index 0 shows that the median call reordered the
     series. */
  ExpectStamp("median sorted in place", api->StatGetItemTimeStamp(&h, &first), 10, 0);
  api->StatFree(&h);
  h = api->StatInit();
  api->StatAddTimeStamp(&h, &days[1]);
  api->StatAddTimeStamp(&h, &days[2]);
  /* Days 10 and 11 average 10.5, which is day 10 plus half of 864000000 ticks. */
  ExpectStamp("mean time stamp", api->StatMeanTimeStamp(&h), 10, 432000000);
  api->StatFree(&h);

  const StatHandle none = 0;
  ExpectStamp("mean time stamp of handle 0", api->StatMeanTimeStamp(&none), 0, 0);
  ExpectStamp("median time stamp of handle 0", api->StatMedianTimeStamp(&none), 0, 0);
  /* Both records are held until they have been compared. Releasing the first one early could let
     the allocator hand out the same address again. */
  StatTimeStamp* a = api->StatMeanTimeStamp(&none);
  StatTimeStamp* b = api->StatMeanTimeStamp(&none);
  if (a == NULL || a == b) {
    printf("FAIL every time-stamp result is a fresh record\n");
    ++failures;
  }
  release(a);
  release(b);
}

/* The count restarts at 0 on each call, so one process can run the table against several builds in
   turn. The state is in file statics, so runs must not overlap. */
int RunExactCases(const QalApi* entryPoints, void (*releaseRecord)(void*)) {
  api = entryPoints;
  release = releaseRecord;
  failures = 0;
  LifecycleCases();
  MeanCases();
  VarianceCases();
  SortCases();
  MomentCases();
  PowerFunctionCases();
  RegressionCases();
  PolyCases();
  TimeStampCases();
  return failures;
}
