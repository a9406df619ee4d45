/* The check of the suites without GoogleTest (the C suites, the Windows UDR host): on failure
 * prints the condition and a message, and counts it in qalCheckFailures; the suite's exit status
 * comes from that count. */
#ifndef QAL_TESTS_CHECK_H
#define QAL_TESTS_CHECK_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" int qalCheckFailures;
#else
extern int qalCheckFailures;
#endif

#define CHECK(condition, ...)          \
  do {                                 \
    if (!(condition)) {                \
      printf("FAIL %s: ", #condition); \
      printf(__VA_ARGS__);             \
      printf("\n");                    \
      ++qalCheckFailures;              \
    }                                  \
  } while (0)

#endif
