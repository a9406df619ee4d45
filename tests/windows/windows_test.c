/* Loads qal_stat.dll as a Windows host does (LoadLibrary by module name, GetProcAddress) and
 * checks it from outside: the export table read from the loaded image, the imports, the calling
 * convention (raw_call_x86.c, raw_call_x64.c), the version resource (version_cases.c), the entry
 * routine, the exact cases at the host's control words, handles that hold addresses, where
 * time-stamp records come from, and loading, unloading and threads around calls. The same test
 * is built for the 32-bit and the 64-bit DLL and runs under Wine; exits 0 when everything
 * passes. Usage: windows_test (from the folder that holds qal_stat.dll and the stand-in
 * ib_util.dll) */
#define WIN32_LEAN_AND_MEAN
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "bits.h"
#include "check.h"
#include "control_words.h"
#include "module_image.h"
#include "neutral_sweep.h"
#include "qal_api.h"
#include "raw_call.h"
#include "version_cases.h"

#ifndef QAL_EXPECTED_COMPANY
#define QAL_EXPECTED_COMPANY "qal_stat project"
#endif

static HMODULE module;
static QalApi api;

static void* Resolve(void* context, const char* name) {
  return (void*)GetProcAddress((HMODULE)context, name);
}

static int OpenModule(void) {
  module = LoadLibraryA("qal_stat");
  if (module == NULL) {
    printf("FAIL cannot load qal_stat: error %lu\n", (unsigned long)GetLastError());
    ++qalCheckFailures;
    return 0;
  }
  const int missing = QalApiLoad(&api, Resolve, module);
  CHECK(missing == 0, "%d entry points not found by name", missing);
  return missing == 0;
}

/* ---- the loaded image ---- */

/* Exactly the 29 names, ordinals 1-29 in byte order of the names, each name and its ordinal
 * resolving to the same address, no undecorated twins, nothing forwarded. */
static void ExportTableCases(void) {
  const IMAGE_NT_HEADERS* nt = Headers(module);
  CHECK(nt->Signature == IMAGE_NT_SIGNATURE, "PE signature");
#if defined(_WIN64)
  CHECK(nt->FileHeader.Machine == IMAGE_FILE_MACHINE_AMD64, "machine 0x%04x",
        nt->FileHeader.Machine);
  CHECK(nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC, "64-bit optional header");
#else
  CHECK(nt->FileHeader.Machine == IMAGE_FILE_MACHINE_I386, "machine 0x%04x",
        nt->FileHeader.Machine);
  CHECK((nt->FileHeader.Characteristics & IMAGE_FILE_DLL) != 0, "image is a DLL");
  CHECK(nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC, "32-bit optional header");
#endif

  const IMAGE_DATA_DIRECTORY directory = Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
  CHECK(directory.VirtualAddress != 0, "export directory present");
  if (directory.VirtualAddress == 0) return;
  const IMAGE_EXPORT_DIRECTORY* exports = AtRva(module, directory.VirtualAddress);
  CHECK(_stricmp((const char*)AtRva(module, exports->Name), "qal_stat.dll") == 0, "module name %s",
        (const char*)AtRva(module, exports->Name));
  CHECK(exports->Base == 1, "ordinal base %lu", (unsigned long)exports->Base);
  CHECK(exports->NumberOfFunctions == kQalEntryCount, "%lu functions",
        (unsigned long)exports->NumberOfFunctions);
  CHECK(exports->NumberOfNames == kQalEntryCount, "%lu names",
        (unsigned long)exports->NumberOfNames);
  if (exports->NumberOfFunctions != kQalEntryCount || exports->NumberOfNames != kQalEntryCount)
    return;

  const DWORD* functions = AtRva(module, exports->AddressOfFunctions);
  const DWORD* names = AtRva(module, exports->AddressOfNames);
  const WORD* ordinals = AtRva(module, exports->AddressOfNameOrdinals);
  for (int i = 0; i < kQalEntryCount; ++i) {
    const char* name = AtRva(module, names[i]);
    const char* expected = kQalExportNames[i];
    CHECK(strcmp(name, expected) == 0, "name %d is %s, expected %s", i, name, expected);
    if (i > 0) {
      CHECK(strcmp((const char*)AtRva(module, names[i - 1]), name) < 0, "%s after %s in byte order",
            name, (const char*)AtRva(module, names[i - 1]));
    }
    CHECK(ordinals[i] == i, "%s has ordinal %u, expected %d", name, ordinals[i] + 1u, i + 1);

    const DWORD rva = functions[i];
    const int forwarded =
        rva >= directory.VirtualAddress && rva < directory.VirtualAddress + directory.Size;
    CHECK(!forwarded, "%s is forwarded", expected);
    CHECK(InExecutableSection(module, rva), "%s points into code", expected);

    void* byName = (void*)GetProcAddress(module, expected);
    void* byOrdinal = (void*)GetProcAddress(module, MAKEINTRESOURCEA(i + 1));
    CHECK(byName != NULL && byName == byOrdinal && byName == AtRva(module, rva),
          "%s: by name %p, by ordinal %d %p, table %p", expected, byName, i + 1, byOrdinal,
          AtRva(module, rva));
    CHECK(GetProcAddress(module, expected + 1) == NULL, "undecorated twin %s", expected + 1);
  }
  CHECK(GetProcAddress(module, MAKEINTRESOURCEA(kQalEntryCount + 1)) == NULL, "ordinal 30");
  const char* const absent[] = {"DllMain", "DllMain@12", "_DllMain@12", "DllEntryPoint",
                                "malloc",  "PowerSum",   "__StatAdd"};
  for (size_t i = 0; i < sizeof absent / sizeof absent[0]; ++i) {
    CHECK(GetProcAddress(module, absent[i]) == NULL, "%s is exported", absent[i]);
  }
}

/* Nothing but Windows' own DLLs is imported, nothing is delay-loaded, and the image has no TLS
 * callbacks: the loader calls nothing in the module but its entry routine. */
static void ImportCases(void) {
  static const char* const allowed[] = {"kernel32.dll", "msvcrt.dll", "ntdll.dll"};
  const IMAGE_DATA_DIRECTORY directory = Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
  printf("qal_stat.dll imports from:");
  if (directory.VirtualAddress != 0) {
    for (const IMAGE_IMPORT_DESCRIPTOR* entry = AtRva(module, directory.VirtualAddress);
         entry->Name != 0; ++entry) {
      const char* dll = AtRva(module, entry->Name);
      printf(" %s", dll);
      int known = 0;
      for (size_t i = 0; i < sizeof allowed / sizeof allowed[0]; ++i) {
        known |= _stricmp(dll, allowed[i]) == 0;
      }
      CHECK(known, "imports from %s", dll);
    }
  }
  printf("\n");
  CHECK(Directory(module, IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).VirtualAddress == 0, "delay imports");
  CHECK(Directory(module, IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress == 0, "TLS directory");
}

/* ---- the entry routine ---- */

typedef BOOL(WINAPI* EntryRoutine)(HINSTANCE, DWORD, LPVOID);

/* The entry point is set (a linker that cannot find the entry symbol leaves it 0, and the loader
 * then never calls the module) and is not exported. Called directly it answers TRUE for every
 * reason and keeps the thread's last error and the control words. Only the detach of an unload
 * (FreeLibrary: reserved is null) releases every series; the detach at process exit, attaches
 * and thread notices leave them alone. */
static void EntryRoutineCases(void) {
  const DWORD rva = Headers(module)->OptionalHeader.AddressOfEntryPoint;
  CHECK(rva != 0 && InExecutableSection(module, rva), "entry routine at 0x%lx", (unsigned long)rva);
  if (rva == 0) return;
  const IMAGE_DATA_DIRECTORY directory = Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (directory.VirtualAddress != 0) {
    const IMAGE_EXPORT_DIRECTORY* exports = AtRva(module, directory.VirtualAddress);
    const DWORD* functions = AtRva(module, exports->AddressOfFunctions);
    for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) {
      CHECK(functions[i] != rva, "entry routine exported as ordinal %lu", i + 1);
    }
  }

  StatHandle h = api.StatInit();
  const double values[] = {1, 2, 3, 10};
  for (int i = 0; i < 4; ++i) api.StatAdd(&h, &values[i]);
  const uint16_t x87 = ReadX87();
  const uint32_t sse = ReadSse();
  EntryRoutine entry = (EntryRoutine)(const void*)AtRva(module, rva);
  static const struct {
    DWORD reason;
    LPVOID reserved;
  } calls[] = {{DLL_PROCESS_ATTACH, NULL},      {DLL_THREAD_ATTACH, NULL},
               {DLL_THREAD_DETACH, NULL},       {DLL_PROCESS_ATTACH, (LPVOID)1},
               {DLL_PROCESS_DETACH, (LPVOID)1}, {DLL_PROCESS_ATTACH, NULL},
               {DLL_PROCESS_DETACH, NULL},      {DLL_PROCESS_ATTACH, NULL}};
  for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
    const int unload = calls[i].reason == DLL_PROCESS_DETACH && calls[i].reserved == NULL;
    const int32_t last = 3;
    if (unload) {
      CHECK(api.StatCount(&h) == 4 && api.StatGetItem(&h, &last) == 10.0 && api.StatMean(&h) == 4.0,
            "the series outlives every call before the unload's");
    }
    SetLastError(0x2A2A);
    const BOOL result = entry((HINSTANCE)module, calls[i].reason, calls[i].reserved);
    CHECK(result == TRUE, "reason %lu answered %d", calls[i].reason, (int)result);
    CHECK(GetLastError() == 0x2A2A, "reason %lu set last error %lu", calls[i].reason,
          GetLastError());
    if (unload) CHECK(api.StatCount(&h) == 0, "the unload's detach left the series alive");
  }
  CHECK(ReadX87() == x87 && (ReadSse() & ~0x3Fu) == (sse & ~0x3Fu), "control words kept");
  StatHandle again = api.StatInit();
  const double one = 1;
  CHECK(again != 0 && api.StatAdd(&again, &one) == 0 && api.StatCount(&again) == 1,
        "a new series after the release");
  api.StatFree(&again);
}

/* ---- exact cases ---- */

static void ReleaseToHeap(void* record) {
  free(record);
}

/* The exact cases at the start-up control words, then as a host built with Microsoft's compiler
 * runs them (53-bit x87 precision), and with flush-to-zero and denormals-are-zero on top. The
 * host's words come back unchanged. */
static void ExactCases(void (*release)(void*), const char* heap) {
  const int plain = RunExactCases(&api, release);
  CHECK(plain == 0, "%d exact cases failed (records from %s)", plain, heap);

  const uint16_t x87 = ReadX87();
  const uint32_t sse = ReadSse();
  static const struct {
    uint16_t x87;
    uint32_t sse;
    const char* what;
  } hosts[] = {{0x027F, 0x1F80, "53-bit x87"},
               {0x027F, 0x9FC0, "53-bit x87, FTZ and DAZ"},
               {0x007F, 0x1F80, "24-bit x87"},
               {0x0F7F, 0x7F80, "64-bit x87, rounding up"}};
  for (size_t i = 0; i < sizeof hosts / sizeof hosts[0]; ++i) {
    LoadX87(hosts[i].x87);
    LoadSse(hosts[i].sse);
    const int failed = RunExactCases(&api, release);
    const uint16_t x87After = ReadX87();
    const uint32_t sseAfter = ReadSse() & ~0x3Fu;
    LoadX87(x87);
    LoadSse(sse);
    CHECK(failed == 0, "%d exact cases failed under a %s host", failed, hosts[i].what);
    CHECK(x87After == hosts[i].x87, "x87 control word 0x%04x came back as 0x%04x", hosts[i].x87,
          x87After);
    CHECK(sseAfter == (hosts[i].sse & ~0x3Fu), "MXCSR 0x%08lx came back as 0x%08lx",
          (unsigned long)hosts[i].sse, (unsigned long)sseAfter);
  }
}

/* Steps where a double result must really be rounded to double before the next step uses it.
 * With doubles carried in x87 registers at 64-bit precision (i686 without SSE arithmetic) the
 * excess bits would survive and change these results. */
static void DoubleRoundingCases(void) {
  /* The running sum of the mean pass is a double: 1 + 2^-53 rounds to 1 (a tie, to even) at
   * every step, so the sum is 1 and the mean 0.25. Kept in extended, the sum would be
   * 1 + 3 * 2^-53 and the mean 0.25 + 2^-53. */
  const double values[] = {1, 0x1p-53, 0x1p-53, 0x1p-53};
  StatHandle h = api.StatInit();
  for (int i = 0; i < 4; ++i) api.StatAdd(&h, &values[i]);
  const double mean = api.StatMean(&h);
  CHECK(Bits(mean) == Bits(0.25), "mean %a, expected 0x1p-2", mean);
  const double sum = api.StatSum(&h);
  CHECK(Bits(sum) == Bits(1.0), "sum %a, expected 0x1p+0", sum);
  api.StatFree(&h);
}

/* Series whose statistics overflow, divide by zero, meet NaN and infinities or underflow. */
static const double kInf = 1.0 / 0.0;
static const double kHuge[] = {1e308, 1e308, -1e308, 1.5e308};
static const double kInfinities[] = {1.0 / 0.0, -1.0 / 0.0, 1};
static const double kNan[] = {0.0 / 0.0, 1, 2};
static const double kTiny[] = {0x1p-1074, 0x1p-1074, 0x1p-1060};
static const double kEqual[] = {5, 5, 5};
static const double kMixed[] = {0.1, 0.2, 0.3, 1e17, -3};
static const struct {
  const double* values;
  int count;
} kProbes[] = {{kHuge, 4},  {kInfinities, 3}, {kNan, 3},  {kTiny, 3},
               {kEqual, 3}, {kMixed, 5},      {kEqual, 1}};
enum { kProbeCount = sizeof kProbes / sizeof kProbes[0], kResultsPerProbe = 40 };

/* Every statistic of every probe series, as bit patterns; no floating-point operation of the
 * caller's own between the calls. */
static void ProbeAll(uint64_t results[kProbeCount][kResultsPerProbe]) {
  double reals[kResultsPerProbe];
  for (int p = 0; p < kProbeCount; ++p) {
    int n = 0;
    StatHandle h = api.StatInit();
    for (int i = 0; i < kProbes[p].count; ++i) api.StatAdd(&h, &kProbes[p].values[i]);
    reals[n++] = api.StatMean(&h);
    reals[n++] = api.StatSum(&h);
    reals[n++] = api.StatRange(&h);
    reals[n++] = api.StatVariance(&h);
    reals[n++] = api.StatStdDev(&h);
    reals[n++] = api.StatVarianceSel(&h);
    reals[n++] = api.StatStdDevSel(&h);
    reals[n++] = api.StatSkew(&h);
    reals[n++] = api.StatSkewSel(&h);
    for (int32_t order = -3; order <= 5; ++order) {
      reals[n++] = api.StatCentralMoment(&h, &order);
      reals[n++] = api.StatCommonMoment(&h, &order);
    }
    reals[n++] = api.StatMedian(&h);
    const double xs[] = {0.5, 1e300, -kInf};
    int32_t ints[3];
    for (int i = 0; i < 3; ++i) ints[i] = api.StatPoly(&h, &xs[i]);
    StatHandle x = api.StatInit();
    for (int i = 0; i < kProbes[p].count; ++i) {
      const double position = i;
      api.StatAdd(&x, &position);
    }
    const int32_t degree = 1;
    StatHandle fit = api.StatLS(&x, &h, &degree);
    const int32_t first = 0, second = 1;
    reals[n++] = api.StatGetItem(&fit, &first);
    reals[n++] = api.StatGetItem(&fit, &second);
    StatTimeStamp* mean = api.StatMeanTimeStamp(&h);
    StatTimeStamp* median = api.StatMedianTimeStamp(&h);
    api.StatFree(&fit);
    api.StatFree(&x);
    api.StatFree(&h);
    for (int i = 0; i < n; ++i) results[p][i] = Bits(reals[i]);
    for (int i = 0; i < 3; ++i) results[p][n++] = (uint32_t)ints[i];
    results[p][n++] = mean == NULL ? ~0ull : (uint64_t)(uint32_t)mean->date << 32 | mean->time;
    results[p][n++] =
        median == NULL ? ~0ull : (uint64_t)(uint32_t)median->date << 32 | median->time;
    free(mean);
    free(median);
    while (n < kResultsPerProbe) results[p][n++] = 0;
  }
}

/* A host that unmasks the invalid, zero-divide and overflow exceptions (as Delphi programs do)
 * gets no trap and the same bits as one that masks everything. */
static void UnmaskedHostCases(void) {
  static uint64_t masked[kProbeCount][kResultsPerProbe], unmasked[kProbeCount][kResultsPerProbe];
  ProbeAll(masked);
  const uint16_t x87 = ReadX87();
  const uint32_t sse = ReadSse();
  const uint16_t hostX87 = 0x1372; /* Delphi's 0x1332 as the FPU holds it: bit 6 reads as 1 */
  const uint32_t hostSse = 0x1900;
  LoadX87(hostX87);
  LoadSse(hostSse);
  ProbeAll(unmasked);
  const uint16_t x87After = ReadX87();
  const uint32_t sseAfter = ReadSse();
  LoadX87(x87);
  LoadSse(sse);
  CHECK(x87After == hostX87, "x87 control word came back as 0x%04x", x87After);
  CHECK((sseAfter & ~0x3Fu) == hostSse, "MXCSR came back as 0x%08lx", (unsigned long)sseAfter);
  for (int p = 0; p < kProbeCount; ++p) {
    for (int i = 0; i < kResultsPerProbe; ++i) {
      CHECK(masked[p][i] == unmasked[p][i], "probe %d result %d: 0x%016llx unmasked, 0x%016llx", p,
            i, (unsigned long long)unmasked[p][i], (unsigned long long)masked[p][i]);
    }
  }
}

/* ---- handles ---- */

/* A record laid out like a series, with its values, in a read-only page. */
typedef struct Decoy {
  int32_t count;
  int32_t capacity;
  int32_t sorted;
  int32_t meanValid;
  int32_t sumSqValid;
  double mean;
  double minimum;
  double maximum;
  double sumSq;
  double* items;
  double values[4];
} Decoy;

/* On 32-bit Windows an address fits in a handle, and on 64-bit Windows its low half does; the
 * module still answers a handle that names no live series as it answers 0, whatever lies at that
 * address. */
static void AddressHandleCases(void) {
  Decoy* decoy = VirtualAlloc(NULL, sizeof(Decoy), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  CHECK(decoy != NULL, "VirtualAlloc");
  if (decoy == NULL) return;
  decoy->count = 3;
  decoy->capacity = 4;
  decoy->meanValid = 1;
  decoy->mean = 42;
  decoy->maximum = 9;
  decoy->items = decoy->values;
  decoy->values[0] = 7;
  decoy->values[1] = 8;
  decoy->values[2] = 9;
  DWORD previous = 0;
  CHECK(VirtualProtect(decoy, sizeof(Decoy), PAGE_READONLY, &previous), "VirtualProtect");

  Decoy* heapDecoy = malloc(sizeof(Decoy));
  if (heapDecoy == NULL) return;
  memcpy(heapDecoy, decoy, sizeof(Decoy));
  heapDecoy->items = heapDecoy->values;
  Decoy copy;
  memcpy(&copy, heapDecoy, sizeof copy);

  StatHandle live = api.StatInit();
  const double values[] = {3, 1, 2};
  for (int i = 0; i < 3; ++i) api.StatAdd(&live, &values[i]);
  StatTimeStamp* record = api.StatMeanTimeStamp(&live);
  const uint32_t liveBits = (uint32_t)live;
  StatHandle freed = api.StatInit();
  api.StatFree(&freed);

  const StatHandle handles[] = {(StatHandle)(intptr_t)decoy,
                                (StatHandle)(intptr_t)&decoy->capacity,
                                (StatHandle)(intptr_t)heapDecoy,
                                (StatHandle)(intptr_t)record,
                                (StatHandle)(intptr_t)&api,
                                (StatHandle)(intptr_t)module,
                                freed,
                                (StatHandle)(liveBits + 1),
                                (StatHandle)(liveBits - 1),
                                (StatHandle)(liveBits + (1u << 20)),
                                (StatHandle)(liveBits - (1u << 20)),
                                (StatHandle)(liveBits | 0x80000000u),
                                (StatHandle)(liveBits & ~0xFFFFFu),
                                -1,
                                (StatHandle)0x80000000u,
                                (StatHandle)0x00100000};
  for (size_t i = 0; i < sizeof handles / sizeof handles[0]; ++i) {
    if (handles[i] == live) continue;
    uint32_t called = 0;
    const int odd = QalNeutralAnswers(&api, handles[i], live, ReleaseToHeap, &called);
    CHECK(called == QalHandleTakers(), "the sweep called 0x%08lx", (unsigned long)called);
    CHECK(odd == 0, "handle 0x%08lx: %d answers are not neutral", (unsigned long)handles[i], odd);
  }
  CHECK(memcmp(&copy, heapDecoy, sizeof copy) == 0, "the heap decoy is untouched");
  const int32_t last = 2;
  CHECK(api.StatCount(&live) == 3 && api.StatGetItem(&live, &last) == 2.0 &&
            api.StatMean(&live) == 2.0,
        "the live series is untouched");
  free(record);
  free(heapDecoy);
  api.StatFree(&live);
  VirtualFree(decoy, 0, MEM_RELEASE);
}

/* ---- time-stamp records and the host's ib_util ---- */

typedef int (*StubOwnsFn)(const void*);
typedef int (*StubReleaseFn)(void*);
typedef int (*StubCallsFn)(void);
typedef void (*StubFailNextFn)(int);
static StubReleaseFn stubRelease;
static int recordsFromElsewhere;

static void ReleaseToStub(void* record) {
  if (record != NULL && !stubRelease(record)) {
    ++recordsFromElsewhere;
    free(record);
  }
}

/* Before the host has loaded ib_util.dll, records come from the C runtime heap; within 100 ms
 * after it has, from its ib_util_malloc, and a failure there answers NULL. The stand-in stays
 * loaded, as a server keeps its ib_util. */
static void HostAllocatorCases(void) {
  CHECK(GetModuleHandleA("ib_util.dll") == NULL, "ib_util.dll is not loaded yet");
  StatHandle h = api.StatInit();
  const StatTimeStamp stamps[] = {{10, 0}, {11, 0}};
  for (int i = 0; i < 2; ++i) api.StatAddTimeStamp(&h, &stamps[i]);

  HMODULE stub = LoadLibraryA("ib_util.dll");
  CHECK(stub != NULL, "load the stand-in ib_util.dll: error %lu", (unsigned long)GetLastError());
  if (stub == NULL) {
    api.StatFree(&h);
    return;
  }
  StubOwnsFn owns = (StubOwnsFn)(void*)GetProcAddress(stub, "StubOwns");
  StubCallsFn calls = (StubCallsFn)(void*)GetProcAddress(stub, "StubCalls");
  StubFailNextFn failNext = (StubFailNextFn)(void*)GetProcAddress(stub, "StubFailNext");
  stubRelease = (StubReleaseFn)(void*)GetProcAddress(stub, "StubRelease");
  if (owns == NULL || calls == NULL || failNext == NULL || stubRelease == NULL) {
    CHECK(0, "stand-in ib_util.dll exports");
    api.StatFree(&h);
    return;
  }

  /* A miss is looked at again only every 100 ms: until then records still come from the heap. */
  for (int waited = 0; waited < 10000; waited += 10) {
    StatTimeStamp* probe = api.StatMeanTimeStamp(&h);
    const int found = probe != NULL && owns(probe);
    ReleaseToStub(probe);
    if (found) break;
    Sleep(10);
  }
  recordsFromElsewhere = 0;
  const int before = calls();
  StatTimeStamp* mean = api.StatMeanTimeStamp(&h);
  CHECK(calls() == before + 1 && owns(mean), "the record comes from ib_util_malloc");
  CHECK(mean != NULL && mean->date == 10 && mean->time == 432000000, "mean time stamp");
  ReleaseToStub(mean);

  failNext(1);
  StatTimeStamp* refused = api.StatMedianTimeStamp(&h);
  CHECK(refused == NULL, "a refused ib_util_malloc gives no record");
  ReleaseToStub(refused);
  StatTimeStamp* next = api.StatGetItemTimeStamp(&h, &(const int32_t){1});
  CHECK(next != NULL && owns(next) && next->date == 11 && next->time == 0, "the next record");
  ReleaseToStub(next);
  api.StatFree(&h);

  recordsFromElsewhere = 0;
  ExactCases(ReleaseToStub, "ib_util");
  CHECK(recordsFromElsewhere == 0, "%d records did not come from ib_util_malloc",
        recordsFromElsewhere);
}

/* ---- threads, loading and unloading ---- */

typedef struct WorkerState {
  int iterations;
  int wrong;
} WorkerState;

/* Each worker keeps its own series; results are exact whatever runs beside it. */
static DWORD WINAPI ComputeWorker(LPVOID argument) {
  WorkerState* state = argument;
  const double values[] = {1, 2, 3, 10};
  for (int i = 0; i < state->iterations; ++i) {
    StatHandle h = api.StatInit();
    for (int k = 0; k < 4; ++k) api.StatAdd(&h, &values[k]);
    const int32_t last = 3;
    state->wrong += api.StatCount(&h) != 4;
    state->wrong += Bits(api.StatMean(&h)) != Bits(4.0);
    state->wrong += Bits(api.StatSum(&h)) != Bits(16.0);
    state->wrong += Bits(api.StatVariance(&h)) != Bits(12.5);
    state->wrong += Bits(api.StatMedian(&h)) != Bits(2.5);
    state->wrong += Bits(api.StatGetItem(&h, &last)) != Bits(10.0);
    state->wrong += api.StatFree(&h) != 0;
  }
  return 0;
}

/* Loads and frees the module by name while it is in use: the same image each time. */
static DWORD WINAPI LoadUnloadWorker(LPVOID argument) {
  WorkerState* state = argument;
  for (int i = 0; i < state->iterations; ++i) {
    HMODULE again = LoadLibraryA("qal_stat");
    state->wrong += again != module;
    if (again == NULL) continue;
    StatHandle (*init)(void) = (StatHandle(*)(void))(void*)GetProcAddress(again, "_StatInit");
    int32_t (*release)(const StatHandle*) =
        (int32_t(*)(const StatHandle*))(void*)GetProcAddress(again, "_StatFree");
    if (init == NULL || release == NULL) {
      ++state->wrong;
    } else {
      StatHandle h = init();
      state->wrong += h == 0;
      release(&h);
    }
    FreeLibrary(again);
  }
  return 0;
}

static DWORD WINAPI ShortLivedWorker(LPVOID argument) {
  StatHandle* shared = argument;
  return (DWORD)api.StatCount(shared);
}

static void ThreadCases(void) {
  StatHandle kept = api.StatInit();
  const double values[] = {4, 5, 6};
  for (int i = 0; i < 3; ++i) api.StatAdd(&kept, &values[i]);

  enum { kWorkers = 6 };
  WorkerState states[kWorkers];
  HANDLE threads[kWorkers];
  for (int i = 0; i < kWorkers; ++i) {
    states[i].iterations = 400;
    states[i].wrong = 0;
    threads[i] =
        CreateThread(NULL, 0, i < 4 ? ComputeWorker : LoadUnloadWorker, &states[i], 0, NULL);
    CHECK(threads[i] != NULL, "CreateThread");
  }
  /* Threads that start and end while the others run: each attach and detach reaches DllMain. */
  for (int i = 0; i < 50; ++i) {
    HANDLE thread = CreateThread(NULL, 0, ShortLivedWorker, &kept, 0, NULL);
    if (thread == NULL) continue;
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CHECK(code == 3, "a short-lived thread saw %lu values", (unsigned long)code);
    CloseHandle(thread);
  }
  for (int i = 0; i < kWorkers; ++i) {
    if (threads[i] == NULL) continue;
    WaitForSingleObject(threads[i], INFINITE);
    CloseHandle(threads[i]);
    CHECK(states[i].wrong == 0, "worker %d: %d wrong answers", i, states[i].wrong);
  }
  const int32_t middle = 1;
  CHECK(api.StatCount(&kept) == 3 && api.StatGetItem(&kept, &middle) == 5.0 &&
            api.StatMean(&kept) == 5.0,
        "a series outlives threads and loads");
  api.StatFree(&kept);
}

/* Committed private memory of the whole process, from the address space itself: large heap
 * blocks are mapped and unmapped on their own, so freeing one shows here at once. */
static unsigned long long CommittedPrivateBytes(void) {
  unsigned long long total = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const BYTE* at = NULL; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = (const BYTE*)region.BaseAddress + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
  }
  return total;
}

/* The last FreeLibrary unloads the module (nothing pins it) and gives back the memory of the
 * series still alive; loaded again it works as before. */
static void UnloadReloadCases(void) {
  enum { kSeries = 4, kCapacity = 1 << 20 }; /* 8 MiB each */
  const unsigned long long before = CommittedPrivateBytes();
  StatHandle left[kSeries];
  for (int i = 0; i < kSeries; ++i) {
    left[i] = api.StatInit();
    for (int k = 0; k < kCapacity; ++k) {
      const double value = k;
      api.StatAdd(&left[i], &value);
    }
  }
  const unsigned long long loaded = CommittedPrivateBytes();
  const int32_t stored = api.StatCount(&left[kSeries - 1]);
  for (int round = 0; round < 20; ++round) {
    FreeLibrary(module);
    CHECK(GetModuleHandleA("qal_stat") == NULL, "round %d: the module is unloaded", round);
    if (round == 0) {
      const unsigned long long unloaded = CommittedPrivateBytes();
      const unsigned long long held = 8ull * kCapacity * kSeries;
      printf("windows_test: %d series of %d values: %+lld KiB committed, %+lld KiB at unload\n",
             kSeries, kCapacity, (long long)(loaded - before) / 1024,
             ((long long)unloaded - (long long)loaded) / 1024);
      CHECK(stored == kCapacity && loaded - before >= held, "the series hold %llu bytes",
            loaded - before);
      CHECK(loaded > unloaded && loaded - unloaded >= held, "the unload gave back %lld bytes",
            (long long)loaded - (long long)unloaded);
    }
    if (!OpenModule()) return;
    StatHandle h = api.StatInit();
    const double values[] = {0.4, 1.2, 0.2};
    for (int i = 0; i < 3; ++i) api.StatAdd(&h, &values[i]);
    CHECK(Bits(api.StatSum(&h)) == Bits(1.7999999999999998), "round %d: sum", round);
    api.StatFree(&h);
  }
}

static LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  printf("FAIL unhandled exception 0x%08lx at %p\n",
         (unsigned long)info->ExceptionRecord->ExceptionCode,
         info->ExceptionRecord->ExceptionAddress);
  fflush(stdout);
  ExitProcess(3);
  return EXCEPTION_CONTINUE_SEARCH;
}

int main(void) {
  SetUnhandledExceptionFilter(ReportCrash);
  setvbuf(stdout, NULL, _IONBF, 0);
  const char* (*wineVersion)(void) = (const char* (*)(void))(void*)GetProcAddress(
      GetModuleHandleA("ntdll.dll"), "wine_get_version");
  printf("windows_test: running under %s %s\n", wineVersion != NULL ? "Wine" : "Windows",
         wineVersion != NULL ? wineVersion() : "");
  CHECK(GetModuleHandleA("qal_stat") == NULL, "qal_stat is not loaded before LoadLibrary");
  if (!OpenModule()) return 1;

  ExportTableCases();
  ImportCases();
  RawCallCases(&api);
  VersionResourceCases(module);
  EntryRoutineCases();
  ExactCases(ReleaseToHeap, "the C runtime heap");
  DoubleRoundingCases();
  UnmaskedHostCases();
  AddressHandleCases();
  ThreadCases();
  HostAllocatorCases();
  UnloadReloadCases();

  printf("%s\n", qalCheckFailures == 0 ? "windows_test: all passed" : "windows_test: FAILED");
  return qalCheckFailures == 0 ? 0 : 1;
}
