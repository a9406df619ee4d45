/* Every entry point called by hand, as a host built with another compiler calls it, and what the
 * call leaves behind checked against the platform's calling convention (raw_call_x86.c for
 * 32-bit Windows, raw_call_x64.c for 64-bit Windows). */
#ifndef QAL_TESTS_WINDOWS_RAW_CALL_H
#define QAL_TESTS_WINDOWS_RAW_CALL_H

#include <stdint.h>
#include <string.h>

#include "qal_api.h"

void RawCallCases(const QalApi* api);

/* The result kind of each entry point in ordinal order, from the registry: the first letter of
 * Handle, Integer, Real or TimeStamp. */
static inline char ResultKind(int index) {
  static const char* const kKinds[kQalEntryCount] = {
#define QAL_RESULT_KIND(name, result, arguments) #result,
      QAL_STAT_ENTRY_POINTS(QAL_RESULT_KIND)
#undef QAL_RESULT_KIND
  };
  return kKinds[index][0];
}

/* Control words a host may have set when it calls; every hand-made call runs under each. */
static const struct {
  uint16_t x87;
  uint32_t sse;
} kRawCallHosts[] = {{0x037F, 0x1F80},  /* start-up */
                     {0x027F, 0x1F80},  /* Microsoft's compiler: 53-bit x87 precision */
                     {0x1372, 0x1900},  /* Delphi: invalid, zero-divide and overflow unmasked */
                     {0x0B7F, 0xDFC0}}; /* rounding up, flush-to-zero and denormals-are-zero */
enum { kRawCallHostCount = sizeof kRawCallHosts / sizeof kRawCallHosts[0] };

/* The entry point exported as `exportedName`, from `api`. */
static inline void* EntryPoint(const QalApi* api, const char* exportedName) {
  void* const* functions = (void* const*)api;
  for (int i = 0; i < kQalEntryCount; ++i) {
    if (strcmp(kQalExportNames[i], exportedName) == 0) return functions[i];
  }
  return NULL;
}

#endif
