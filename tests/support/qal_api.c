/*
 * Builds the exported names from the registry, resolves them in order and copies the pointers over
 * the QalApi as one block.
 */
#include "qal_api.h"

#include <string.h>

const char* const kQalExportNames[kQalEntryCount] = {
#define QAL_API_NAME(name, result, arguments) "_" #name,
    QAL_STAT_ENTRY_POINTS(QAL_API_NAME)
#undef QAL_API_NAME
};

int QalApiLoad(QalApi* api, QalResolver resolve, void* context) {
  /* QalApi lists its members in the same (ordinal) order as kQalExportNames. */
  void* slots[kQalEntryCount];
  int missing = 0;
  for (int i = 0; i < kQalEntryCount; ++i) {
    slots[i] = resolve(context, kQalExportNames[i]);
    if (slots[i] == NULL) ++missing;
  }
  _Static_assert(sizeof(QalApi) == sizeof(slots), "one pointer per entry point");
  /* Names not found leave null members, copied with the rest. */
  memcpy(api, slots, sizeof(slots));
  return missing;
}
