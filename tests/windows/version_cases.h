/* The version resource of a loaded qal_stat.dll. */
#ifndef QAL_TESTS_WINDOWS_VERSION_CASES_H
#define QAL_TESTS_WINDOWS_VERSION_CASES_H

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

void VersionResourceCases(HMODULE module);

#endif
