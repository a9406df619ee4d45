/* Writes the differential series' results through a built module to a file, one line per
 * result, for comparison with another build's: tools/check.d/30-windows.sh compares the 32-bit
 * and the 64-bit qal_stat.dll, and the Linux module with the 64-bit DLL.
 *
 *   differential_dump path/to/qal_stat.so output.txt   (Linux)
 *   differential_dump output.txt                       (Windows: qal_stat.dll by module name) */
#include <stdio.h>
#include <stdlib.h>

#include "differential.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static void* Resolve(void* context, const char* name) {
  return (void*)GetProcAddress((HMODULE)context, name);
}

static void* Open(int argc, char** argv, const char** output) {
  if (argc != 2) return NULL;
  *output = argv[1];
  return LoadLibraryA("qal_stat");
}
#else
#include <dlfcn.h>

static void* Resolve(void* context, const char* name) {
  return dlsym(context, name);
}

static void* Open(int argc, char** argv, const char** output) {
  if (argc != 3) return NULL;
  *output = argv[2];
  return dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
}
#endif

static void ReleaseRecord(void* record) {
  free(record);
}

int main(int argc, char** argv) {
  const char* output = NULL;
  void* module = Open(argc, argv, &output);
  QalApi api;
  if (module == NULL || QalApiLoad(&api, Resolve, module) != 0) {
    printf("FAIL no module with the 29 entry points (usage: see differential_dump.c)\n");
    return 1;
  }
  DifferentialRun run;
  RunDifferential(&api, ReleaseRecord, &run);
  FILE* out = fopen(output, "wb");
  if (run.failed || out == NULL) {
    printf("FAIL %s\n", run.failed ? "out of memory" : "cannot write the output");
    return 1;
  }
  WriteDifferential(out, &run);
  const int written = fclose(out) == 0;
  printf("differential_dump: %u results written to %s\n", (unsigned)run.count, output);
  free(run.results);
  return written ? 0 : 1;
}
