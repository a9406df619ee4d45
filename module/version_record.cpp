// The module's version record on platforms without version resources: a read-only section of
// NUL-separated "Key=Value" strings, listed by `readelf -p .qal_stat.version qal_stat.so`, with
// the values of the Windows version resource (qal_stat.rc).
#include "qal_version.h"

#ifndef QAL_COMPANY_NAME
#define QAL_COMPANY_NAME "qal_stat project"
#endif

__attribute__((used, section(".qal_stat.version"))) static const char kVersionRecord[] =
    "FileVersion=" QAL_FILE_VERSION_TEXT
    "\0"
    "ProductVersion=" QAL_PRODUCT_VERSION_TEXT
    "\0"
    "ProductName=" QAL_PRODUCT_NAME
    "\0"
    "CompanyName=" QAL_COMPANY_NAME "\0";
