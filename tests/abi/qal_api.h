/* The 29 entry points of the module as a table of function pointers, filled from any loader
 * (dlsym, GetProcAddress), so that the same cases run against every build of the module. */
#ifndef QAL_TESTS_QAL_API_H
#define QAL_TESTS_QAL_API_H

#include <stddef.h>

#include "qal_stat.h"

typedef struct QalApi {
  int32_t(QAL_CDECL* StatAdd)(const StatHandle*, const double*);
  int32_t(QAL_CDECL* StatAddTimeStamp)(const StatHandle*, const StatTimeStamp*);
  double(QAL_CDECL* StatCentralMoment)(const StatHandle*, const int32_t*);
  StatHandle(QAL_CDECL* StatClear)(const StatHandle*);
  double(QAL_CDECL* StatCommonMoment)(const StatHandle*, const int32_t*);
  int32_t(QAL_CDECL* StatCount)(const StatHandle*);
  StatHandle(QAL_CDECL* StatDuplicate)(const StatHandle*);
  int32_t(QAL_CDECL* StatFree)(const StatHandle*);
  double(QAL_CDECL* StatGetItem)(const StatHandle*, const int32_t*);
  StatTimeStamp*(QAL_CDECL* StatGetItemTimeStamp)(const StatHandle*, const int32_t*);
  StatHandle(QAL_CDECL* StatInit)(void);
  StatHandle(QAL_CDECL* StatInitEx)(const int32_t*);
  StatHandle(QAL_CDECL* StatLS)(const StatHandle*, const StatHandle*, const int32_t*);
  double(QAL_CDECL* StatMax)(const StatHandle*);
  double(QAL_CDECL* StatMean)(const StatHandle*);
  StatTimeStamp*(QAL_CDECL* StatMeanTimeStamp)(const StatHandle*);
  double(QAL_CDECL* StatMedian)(const StatHandle*);
  StatTimeStamp*(QAL_CDECL* StatMedianTimeStamp)(const StatHandle*);
  double(QAL_CDECL* StatMin)(const StatHandle*);
  int32_t(QAL_CDECL* StatPoly)(const StatHandle*, const double*);
  double(QAL_CDECL* StatRange)(const StatHandle*);
  double(QAL_CDECL* StatSkew)(const StatHandle*);
  double(QAL_CDECL* StatSkewSel)(const StatHandle*);
  int32_t(QAL_CDECL* StatSort)(const StatHandle*);
  double(QAL_CDECL* StatStdDev)(const StatHandle*);
  double(QAL_CDECL* StatStdDevSel)(const StatHandle*);
  double(QAL_CDECL* StatSum)(const StatHandle*);
  double(QAL_CDECL* StatVariance)(const StatHandle*);
  double(QAL_CDECL* StatVarianceSel)(const StatHandle*);
} QalApi;

/* The exported names in ordinal order (byte order), and where each lands in a QalApi. */
enum { kQalEntryCount = 29 };
extern const char* const kQalExportNames[kQalEntryCount];

/* Resolves every exported name through `resolve`; answers the number of names not found. */
typedef void* (*QalResolver)(void* context, const char* exportedName);
int QalApiLoad(QalApi* api, QalResolver resolve, void* context);

/* Runs the table of exact cases against `api`; prints each failure and answers their number.
 * Time-stamp result records are released with `releaseRecord` (the allocator they came from). */
int RunExactCases(const QalApi* api, void (*releaseRecord)(void*));

#endif
