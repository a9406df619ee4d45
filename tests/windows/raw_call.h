/* Every entry point called by hand, as a host built with another compiler calls it, and what the
 * call leaves behind checked against the platform's calling convention (raw_call_x86.c for
 * 32-bit Windows, raw_call_x64.c for 64-bit Windows). */
#ifndef QAL_TESTS_WINDOWS_RAW_CALL_H
#define QAL_TESTS_WINDOWS_RAW_CALL_H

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

/* The entry point exported as `exportedName`, from `api`. */
static inline void* EntryPoint(const QalApi* api, const char* exportedName) {
  void* const* functions = (void* const*)api;
  for (int i = 0; i < kQalEntryCount; ++i) {
    if (strcmp(kQalExportNames[i], exportedName) == 0) return functions[i];
  }
  return NULL;
}

#endif
