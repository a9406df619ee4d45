// The module's version record on platforms without version resources: a read-only section of
// NUL-separated "Key=Value" strings, listed by `readelf -p .qal_stat.version qal_stat.so`.
#ifndef QAL_COMPANY_NAME
#define QAL_COMPANY_NAME "qal_stat project"
#endif

__attribute__((used, section(".qal_stat.version"))) static const char kVersionRecord[] =
    "FileVersion=1.0.0.2\0"
    "ProductVersion=1.1.0.0\0"
    "ProductName=qal_stat UDF\0"
    "CompanyName=" QAL_COMPANY_NAME "\0";
