/*
 * Fills a table of typed function pointers by asking a loader callback for each exported name in
 * turn. The addresses are gathered in an untyped array and then copied over the table as one
 * block, so a name's position alone decides which member receives its address.
 */
#include "qal_api.h"

#include <string.h>

/* Swapping two names would still compile and load, but calls would reach the wrong function. Index
   10, for example, must be `_StatInit` because StatInit is the eleventh member. */
const char* const kQalExportNames[kQalEntryCount] = {"_StatAdd",
                                                     "_StatAddTimeStamp",
                                                     "_StatCentralMoment",
                                                     "_StatClear",
                                                     "_StatCommonMoment",
                                                     "_StatCount",
                                                     "_StatDuplicate",
                                                     "_StatFree",
                                                     "_StatGetItem",
                                                     "_StatGetItemTimeStamp",
                                                     "_StatInit",
                                                     "_StatInitEx",
                                                     "_StatLS",
                                                     "_StatMax",
                                                     "_StatMean",
                                                     "_StatMeanTimeStamp",
                                                     "_StatMedian",
                                                     "_StatMedianTimeStamp",
                                                     "_StatMin",
                                                     "_StatPoly",
                                                     "_StatRange",
                                                     "_StatSkew",
                                                     "_StatSkewSel",
                                                     "_StatSort",
                                                     "_StatStdDev",
                                                     "_StatStdDevSel",
                                                     "_StatSum",
                                                     "_StatVariance",
                                                     "_StatVarianceSel"};

int QalApiLoad(QalApi* api, QalResolver resolve, void* context) {
  /* QalApi lists its members in the same (ordinal) order as kQalExportNames. */
  void* slots[kQalEntryCount];
  int missing = 0;
  /* A miss does not end the loop, so the answer counts every absent name. */
  for (int i = 0; i < kQalEntryCount; ++i) {
    slots[i] = resolve(context, kQalExportNames[i]);
    if (slots[i] == NULL) ++missing;
  }
  /* Catches a member added without raising kQalEntryCount, but not a wrong order. */
  _Static_assert(sizeof(QalApi) == sizeof(slots), "one pointer per entry point");
  /* The copy happens even when names are missing, leaving those members null; callers need an
     answer of 0 before using the whole table. */
  memcpy(api, slots, sizeof(slots));
  return missing;
}
