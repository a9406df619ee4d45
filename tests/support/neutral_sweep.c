/*
 * Derives a bit mask of handle-taking entry points from the registry, and builds a second one
 * while calling them, so that a caller can compare the two and notice an entry point left out. The
 * calls share one Sweep record: ENTRY sets the bit and yields the function pointer, and the Expect
 * helpers add unexpected answers to its count. A mismatch does not stop the sweep.
 */
#include "neutral_sweep.h"

#include <string.h>

#include "bits.h"

/* Searches the parameter list as source text, so an entry point counts when "Handle" is spelled in
   it; the mask has room for indexes 0 to 31. */
uint32_t QalHandleTakers(void) {
  uint32_t takers = 0;
#define QAL_SWEEP_TAKER(name, result, arguments) \
  if (strstr(#arguments, "Handle") != NULL) takers |= 1u << kQalIndex##name;
  QAL_STAT_ENTRY_POINTS(QAL_SWEEP_TAKER)
#undef QAL_SWEEP_TAKER
  return takers;
}

typedef struct Sweep {
  const QalApi* api;
  void (*releaseRecord)(void*);
  uint32_t called;
  int odd;
} Sweep;

/* The entry point `name` of the sweep's table, marked as called. */
#define ENTRY(name) (sweep->called |= 1u << kQalIndex##name, sweep->api->name)

static void ExpectZero(Sweep* sweep, int64_t answer) {
  sweep->odd += answer != 0;
}

/* Compares bit patterns, so -0.0 where 0.0 is expected counts as odd. */
static void ExpectReal(Sweep* sweep, double answer, double neutral) {
  sweep->odd += Bits(answer) != Bits(neutral);
}

/* A null record counts as odd; any other is released after its fields are read, whatever they
   hold. */
static void ExpectRecord(Sweep* sweep, StatTimeStamp* record) {
  sweep->odd += record == NULL || record->date != 0 || record->time != 0;
  if (record != NULL) sweep->releaseRecord(record);
}

int QalNeutralAnswers(const QalApi* api, StatHandle bad, StatHandle live,
                      void (*releaseRecord)(void*), uint32_t* called) {
  Sweep state = {api, releaseRecord, 0, 0};
  Sweep* sweep = &state;
  const StatHandle* h = &bad;
  const double value = 2.5;
  const StatTimeStamp stamp = {45000, 1234};
  const int32_t index = 0, degree = 1;

  ExpectZero(sweep, ENTRY(StatAdd)(h, &value));
  ExpectZero(sweep, ENTRY(StatAddTimeStamp)(h, &stamp));
  ExpectZero(sweep, ENTRY(StatClear)(h));
  ExpectZero(sweep, ENTRY(StatCount)(h));
  ExpectZero(sweep, ENTRY(StatDuplicate)(h));
  ExpectZero(sweep, ENTRY(StatFree)(h));
  ExpectZero(sweep, ENTRY(StatSort)(h));
  ExpectZero(sweep, ENTRY(StatPoly)(h, &value));
  /* The bad handle goes first, then second, then in both places; the three calls set the same bit. */
  ExpectZero(sweep, ENTRY(StatLS)(h, &live, &degree));
  ExpectZero(sweep, ENTRY(StatLS)(&live, h, &degree));
  ExpectZero(sweep, ENTRY(StatLS)(h, h, &degree));
  ExpectReal(sweep, ENTRY(StatGetItem)(h, &index), 0.0);
  static const int32_t kOrders[] = {1, 2, 3, -2};
  for (size_t i = 0; i < sizeof kOrders / sizeof kOrders[0]; ++i) {
    ExpectReal(sweep, ENTRY(StatCentralMoment)(h, &kOrders[i]), 0.0);
    ExpectReal(sweep, ENTRY(StatCommonMoment)(h, &kOrders[i]), 0.0);
  }
  /* Order 0 stays out of kOrders because that loop expects 0.0 for each order. */
  const int32_t zero = 0;
  ExpectReal(sweep, ENTRY(StatCentralMoment)(h, &zero), 1.0);
  ExpectReal(sweep, ENTRY(StatCommonMoment)(h, &zero), 1.0);
  ExpectReal(sweep, ENTRY(StatMax)(h), 0.0);
  ExpectReal(sweep, ENTRY(StatMean)(h), 0.0);
  ExpectReal(sweep, ENTRY(StatMedian)(h), 0.0);
  ExpectReal(sweep, ENTRY(StatMin)(h), 0.0);
  ExpectReal(sweep, ENTRY(StatRange)(h), 0.0);
  ExpectReal(sweep, ENTRY(StatSkew)(h), 0.0);
  ExpectReal(sweep, ENTRY(StatSkewSel)(h), 0.0);
  ExpectReal(sweep, ENTRY(StatStdDev)(h), 0.0);
  ExpectReal(sweep, ENTRY(StatStdDevSel)(h), 0.0);
  ExpectReal(sweep, ENTRY(StatSum)(h), 0.0);
  ExpectReal(sweep, ENTRY(StatVariance)(h), 0.0);
  ExpectReal(sweep, ENTRY(StatVarianceSel)(h), 0.0);
  ExpectRecord(sweep, ENTRY(StatGetItemTimeStamp)(h, &index));
  ExpectRecord(sweep, ENTRY(StatMeanTimeStamp)(h));
  ExpectRecord(sweep, ENTRY(StatMedianTimeStamp)(h));

  if (called != NULL) *called = state.called;
  return state.odd;
}
