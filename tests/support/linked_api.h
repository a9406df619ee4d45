/* The entry points linked into the test itself, as a QalApi, for suites that run the shared C
 * cases without loading the module. */
#ifndef QAL_TESTS_LINKED_API_H
#define QAL_TESTS_LINKED_API_H

#include "qal_api.h"

#ifdef __cplusplus
extern "C" {
#endif

QalApi QalApiLinked(void);

#ifdef __cplusplus
}
#endif

#endif
