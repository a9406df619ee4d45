/*
 * Expands the registry into an initializer of function addresses, in member order.
 */
#include "linked_api.h"

QalApi QalApiLinked(void) {
  const QalApi api = {
#define QAL_API_LINKED(name, result, arguments) name,
      QAL_STAT_ENTRY_POINTS(QAL_API_LINKED)
#undef QAL_API_LINKED
  };
  return api;
}
