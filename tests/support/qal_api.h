/* The 29 entry points of the module as a table of function pointers, filled from any loader
 * (dlsym, GetProcAddress) or from the entry points linked in, so that the same cases run against
 * every build of the module. Members, names and indexes come from qal_stat_entry_points.h. */
#ifndef QAL_TESTS_QAL_API_H
#define QAL_TESTS_QAL_API_H

#include <stddef.h>

#include "qal_stat.h"
#include "qal_stat_entry_points.h"

#ifdef __cplusplus
#define QAL_API_POINTER(name) decltype(&::name)
extern "C" {
#else
#define QAL_API_POINTER(name) __typeof__(name)*
#endif

typedef struct QalApi {
#define QAL_API_MEMBER(name, result, arguments) QAL_API_POINTER(name) name;
  QAL_STAT_ENTRY_POINTS(QAL_API_MEMBER)
#undef QAL_API_MEMBER
} QalApi;

/* Each entry point's place in the list (and in a QalApi), e.g. kQalIndexStatAdd = 0. */
enum QalEntryIndex {
#define QAL_API_INDEX(name, result, arguments) kQalIndex##name,
  QAL_STAT_ENTRY_POINTS(QAL_API_INDEX)
#undef QAL_API_INDEX
      kQalEntryCount
};

/* The exported names in ordinal order (byte order): "_StatAdd", ... */
extern const char* const kQalExportNames[kQalEntryCount];

/* Resolves every exported name through `resolve`; answers the number of names not found. */
typedef void* (*QalResolver)(void* context, const char* exportedName);
int QalApiLoad(QalApi* api, QalResolver resolve, void* context);

/* Runs the table of exact cases against `api`; prints each failure and answers their number.
 * Time-stamp result records are released with `releaseRecord` (the allocator they came from). */
int RunExactCases(const QalApi* api, void (*releaseRecord)(void*));

#ifdef __cplusplus
}
#endif

#endif
