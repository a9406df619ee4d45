/* Writes the differential series' results through qal_stat.dll to a file, one line per result,
 * for comparison with another build's (tools/check.d/30-windows.sh compares the 32-bit and the
 * 64-bit DLL's).
 *
 *   differential_dump output.txt  (from the folder that holds qal_stat.dll) */
#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "differential.h"

static void* Resolve(void* context, const char* name) {
  return (void*)GetProcAddress((HMODULE)context, name);
}

static void ReleaseRecord(void* record) {
  free(record);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: differential_dump output.txt\n");
    return 2;
  }
  HMODULE module = LoadLibraryA("qal_stat");
  QalApi api;
  if (module == NULL || QalApiLoad(&api, Resolve, module) != 0) {
    printf("FAIL cannot load qal_stat.dll and its 29 entry points\n");
    return 1;
  }
  DifferentialRun run;
  RunDifferential(&api, ReleaseRecord, &run);
  FILE* out = fopen(argv[1], "wb");
  if (run.failed || out == NULL) {
    printf("FAIL %s\n", run.failed ? "out of memory" : "cannot write the output");
    return 1;
  }
  WriteDifferential(out, &run);
  const int written = fclose(out) == 0;
  printf("differential_dump: %u results written to %s\n", (unsigned)run.count, argv[1]);
  free(run.results);
  return written ? 0 : 1;
}
