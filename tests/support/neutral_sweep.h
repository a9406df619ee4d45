/* The neutral-answer sweep, shared by every suite that passes handles naming no live series:
 * the ABI test, the Windows test, the handle-space and the concurrency suites. */
#ifndef QAL_TESTS_NEUTRAL_SWEEP_H
#define QAL_TESTS_NEUTRAL_SWEEP_H

#include <stdint.h>

#include "qal_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Calls every entry point of `api` that takes a handle with `bad` in each handle position (StatLS
 * also with `live`, a live series, in the other) and answers how many answers were not the
 * neutral result (R3, R4): 0, 0.0, 1.0 for a moment of order 0, a record of day 0 and time 0.
 * Each time-stamp record goes to `releaseRecord`. When `called` is not null it receives a bit per
 * entry point called (1 << kQalIndexStatAdd, ...), for holding the sweep to the registry. */
int QalNeutralAnswers(const QalApi* api, StatHandle bad, StatHandle live,
                      void (*releaseRecord)(void*), uint32_t* called);

/* A bit per entry point that takes a handle, from the registry: 27 of the 29. */
uint32_t QalHandleTakers(void);

#ifdef __cplusplus
}
#endif

#endif
