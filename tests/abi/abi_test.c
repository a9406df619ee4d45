/* Loads the built module by path and calls it exactly as the server does: names resolved with
 * dlsym, every argument by address. Usage: abi_test path/to/qal_stat.so */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "bits.h"
#include "check.h"
#include "control_words.h"
#include "neutral_sweep.h"
#include "qal_api.h"

/* Adapts dlsym to the callback that QalApiLoad takes; a name that the module does not export comes
   back as NULL. */
static void* Resolve(void* module, const char* name) {
  return dlsym(module, name);
}

/* Time-stamp results are released with the C library's free, so the module has to allocate them
   with the matching malloc. */
static void ReleaseRecord(void* record) {
  free(record);
}

/* ---- control words ---- */

static void EnterFlushingHost(void);
/* Enter and Leave are defined once per processor family below and work as a pair. Enter keeps the
   old control word in a single static variable, so pairs must not nest: a second Enter would
   overwrite the word that Leave has to restore. */
static void LeaveFlushingHost(void);

/* Subnormals keep their order under a host that flushes them to zero: the minimum of 2^-1070
 * and 2^-1071 is 2^-1071. */
static void SubnormalCases(const QalApi* api) {
  /* The larger value goes in first on purpose. If both subnormals were compared as zeros, neither
     would be less than the other, and a minimum that keeps the first value would answer 2^-1070. */
  EnterFlushingHost();
  StatHandle h = api->StatInit();
  const double larger = 0x1p-1070, smaller = 0x1p-1071;
  api->StatAdd(&h, &larger);
  api->StatAdd(&h, &smaller);
  const double minimum = api->StatMin(&h);
  LeaveFlushingHost();
  /* Comparing bit patterns as integers tells 2^-1071 from zero and from its neighbours, whatever
     the floating-point mode. */
  CHECK(Bits(minimum) == Bits(smaller), "subnormal minimum %a", minimum);
  api->StatFree(&h);

  /* ... and sort in their true order. */
  h = api->StatInit();
  /* This time the values are added in the normal mode and only the sort runs under the flushing
     host. A sort that took all three for equal could leave 2^-1070 at index 0, where 2^-1072 is
     expected. */
  const double unordered[] = {0x1p-1070, 0x1p-1072, 0x1p-1071};
  for (int i = 0; i < 3; ++i) api->StatAdd(&h, &unordered[i]);
  EnterFlushingHost();
  api->StatSort(&h);
  LeaveFlushingHost();
  for (int32_t i = 0; i < 3; ++i) {
    const double got = api->StatGetItem(&h, &i);
    /* The expected values rise with the index: i = 0 gives 2^-1072 and i = 2 gives 2^-1070. The
       host's mode is already restored, so ldexp's own subnormal results are not flushed. */
    CHECK(Bits(got) == Bits(ldexp(1.0, -1072 + i)), "sorted subnormal %d is %a", (int)i, got);
  }
  api->StatFree(&h);
}

#if defined(__i386__) || defined(__x86_64__)
/* A host whose SSE unit flushes subnormals to zero and treats them as zero. */
static uint32_t savedSse;
static void EnterFlushingHost(void) {
  savedSse = ReadSse();
  /* Bit 15 (0x8000) flushes subnormal results and bit 6 (0x0040) reads subnormal operands as zero.
     Setting them with OR leaves the rounding mode and exception masks as they were. */
  LoadSse(savedSse | 0x8040);
}
static void LeaveFlushingHost(void) {
  LoadSse(savedSse);
}

/* R7: a host running at 53-bit x87 precision with flush-to-zero and denormals-are-zero still gets
 * the same bits, and its own control words back. */
static void HostControlWordCases(const QalApi* api) {
  const uint16_t x87 = ReadX87();
  const uint32_t sse = ReadSse();
  /* Bits 8 and 9 select the x87 precision, and the value 10 there means 53 bits. A control word of
     0x037F, for example, becomes 0x027F. */
  const uint16_t host53 = (uint16_t)((x87 & ~0x0300) | 0x0200);
  const uint32_t hostFtz = sse | 0x8040;
  LoadX87(host53);
  LoadSse(hostFtz);
  const int caseFailures = RunExactCases(api, ReleaseRecord);
  /* Both words are read before the test restores its own, otherwise the checks below would see the
     test's values and not what the module left behind. The checks wait until after the restore, so
     their formatting runs in the normal mode. */
  const uint16_t x87After = ReadX87();
  const uint32_t sseAfter = ReadSse() & ~0x3Fu; /* sticky flags may differ */
  LoadX87(x87);
  LoadSse(sse);
  CHECK(caseFailures == 0, "%d exact cases differ under a 53-bit, FTZ/DAZ host", caseFailures);
  CHECK(x87After == host53, "x87 control word 0x%04x came back as 0x%04x", host53, x87After);
  CHECK(sseAfter == (hostFtz & ~0x3Fu), "MXCSR 0x%08x came back as 0x%08x", hostFtz, sseAfter);
  SubnormalCases(api);
}
#elif defined(__aarch64__)
/* A host whose FPCR flushes subnormals to zero. */
static uint64_t savedFpcr;
static void EnterFlushingHost(void) {
  savedFpcr = ReadFpcr();
  LoadFpcr(savedFpcr | 1u << 24);
}
static void LeaveFlushingHost(void) {
  LoadFpcr(savedFpcr);
}

/* R7 on aarch64: a host rounding toward zero, flushing subnormals to zero and answering the
 * default NaN still gets the same bits, and its own FPCR back. */
static void HostControlWordCases(const QalApi* api) {
  const uint64_t fpcr = ReadFpcr();
  /* Bits 22 and 23 both set mean rounding toward zero, bit 24 flushes subnormals and bit 25
     selects the default NaN. The shifts bind tighter than the ORs. */
  const uint64_t host = fpcr | 3u << 22 | 1u << 24 | 1u << 25;
  LoadFpcr(host);
  const int caseFailures = RunExactCases(api, ReleaseRecord);
  const uint64_t after = ReadFpcr();
  LoadFpcr(fpcr);
  CHECK(caseFailures == 0, "%d exact cases differ under a round-to-zero, FZ, DN host",
        caseFailures);
  /* The whole register is compared without a mask, because aarch64 keeps its sticky exception
     flags in FPSR, not in FPCR. */
  CHECK(after == host, "FPCR 0x%llx came back as 0x%llx", (unsigned long long)host,
        (unsigned long long)after);
  SubnormalCases(api);
}
#endif

/* ---- R1: arguments are only read ---- */

typedef struct ReadOnlyArgs {
  StatHandle live;
  StatHandle other;
  StatHandle zero;
  int32_t index;
  int32_t capacity;
  int32_t order;
  int32_t degree;
  double value;
  StatTimeStamp stamp;
} ReadOnlyArgs;

/* Puts every argument in one page of its own, so that a single mprotect makes them all read-only.
   They must be filled in before that call, and the page must outlive the final StatFree calls,
   which still read handles from it. */
static void ReadOnlyArgumentCases(const QalApi* api) {
  const long pageSize = sysconf(_SC_PAGESIZE);
  ReadOnlyArgs* args =
      mmap(NULL, (size_t)pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  CHECK(args != MAP_FAILED, "mmap");
  if (args == MAP_FAILED) return;
  args->live = api->StatInit();
  args->other = api->StatInit();
  args->zero = 0;
  args->index = 0;
  args->capacity = 4;
  args->order = 3;
  args->degree = 1;
  args->value = 2.5;
  args->stamp.date = 60000;
  args->stamp.time = 432000000;
  const StatHandle live = args->live;
  const StatHandle other = args->other;
  CHECK(mprotect(args, (size_t)pageSize, PROT_READ) == 0, "mprotect");

  /* Any write through an argument would now fault and end the test. */
  const StatHandle* hs[] = {&args->live, &args->zero};
  /* The first pass works on a live series, the second on handle 0, so the paths that find no
     series are held to the same rule. */
  for (int i = 0; i < 2; ++i) {
    const StatHandle* h = hs[i];
    api->StatAdd(h, &args->value);
    api->StatAdd(h, &args->value);
    api->StatAdd(&args->other, &args->value);
    api->StatAdd(&args->other, &args->value);
    api->StatAddTimeStamp(h, &args->stamp);
    /* The returned records belong to the caller. They are freed unchecked, since free accepts
       NULL. */
    free(api->StatGetItemTimeStamp(h, &args->index));
    free(api->StatMeanTimeStamp(h));
    free(api->StatMedianTimeStamp(h));
    api->StatGetItem(h, &args->index);
    api->StatCount(h);
    api->StatMean(h);
    api->StatSum(h);
    api->StatMin(h);
    api->StatMax(h);
    api->StatRange(h);
    api->StatVariance(h);
    api->StatStdDev(h);
    api->StatVarianceSel(h);
    api->StatStdDevSel(h);
    api->StatCentralMoment(h, &args->order);
    api->StatCommonMoment(h, &args->order);
    api->StatSkew(h);
    api->StatSkewSel(h);
    api->StatSort(h);
    api->StatMedian(h);
    api->StatPoly(h, &args->value);
    /* New handles go into ordinary locals and are freed within the pass, so neither pass leaves a
       series behind. */
    StatHandle fit = api->StatLS(h, &args->other, &args->degree);
    api->StatFree(&fit);
    StatHandle copy = api->StatDuplicate(h);
    api->StatFree(&copy);
    StatHandle made = api->StatInitEx(&args->capacity);
    api->StatFree(&made);
    /* Clearing comes last, so that the calls before it find values in the live series. */
    api->StatClear(h);
  }
  api->StatFree(&args->live);
  api->StatFree(&args->other);
  /* StatFree cannot zero the caller's handle, so the old integer stays in place and the module
     itself must recognise it as stale. The count of 0 below checks that. */
  CHECK(args->live == live && args->other == other, "handles unchanged by StatFree");
  CHECK(api->StatCount(&args->live) == 0, "freed handle names nothing");
  munmap(args, (size_t)pageSize);
}

/* ---- R2: a null argument address is an absent argument ---- */

static void NullArgumentCases(const QalApi* api) {
  StatHandle h = api->StatInit();
  const double one = 1;
  const int32_t zero = 0, degree = 1;
  api->StatAdd(&h, &one);
  CHECK(api->StatAdd(&h, NULL) == 0, "StatAdd(h, NULL)");
  CHECK(api->StatAddTimeStamp(&h, NULL) == 0, "StatAddTimeStamp(h, NULL)");
  CHECK(api->StatCount(&h) == 1, "a NULL value is not stored");
  CHECK(api->StatAdd(NULL, &one) == 0, "StatAdd(NULL, v)");
  CHECK(api->StatInitEx(NULL) == 0, "StatInitEx(NULL)");
  /* Comparing the bits with 0 demands positive zero; a result of -0.0 would fail. */
  CHECK(Bits(api->StatGetItem(&h, NULL)) == 0, "StatGetItem(h, NULL)");
  CHECK(Bits(api->StatCentralMoment(&h, NULL)) == 0, "StatCentralMoment(h, NULL)");
  CHECK(Bits(api->StatCommonMoment(&h, NULL)) == 0, "StatCommonMoment(h, NULL)");
  CHECK(api->StatCentralMoment(NULL, &zero) == 1.0, "order 0 whatever the handle");
  CHECK(api->StatPoly(&h, NULL) == 0, "StatPoly(h, NULL)");
  CHECK(api->StatLS(&h, &h, NULL) == 0, "StatLS(h, h, NULL)");
  /* The degree is given here, so the missing handle is the only absent argument. */
  CHECK(api->StatLS(NULL, &h, &degree) == 0, "StatLS(NULL, h, d)");
  CHECK(api->StatFree(NULL) == 0, "StatFree(NULL)");
  CHECK(api->StatClear(NULL) == 0, "StatClear(NULL)");
  CHECK(api->StatDuplicate(NULL) == 0, "StatDuplicate(NULL)");
  CHECK(api->StatSort(NULL) == 0, "StatSort(NULL)");
  CHECK(Bits(api->StatMean(NULL)) == 0, "StatMean(NULL)");
  /* An absent index still yields an allocated record, with both fields zero, which the caller has
     to free. */
  StatTimeStamp* stamp = api->StatGetItemTimeStamp(&h, NULL);
  CHECK(stamp != NULL && stamp->date == 0 && stamp->time == 0, "StatGetItemTimeStamp(h, NULL)");
  free(stamp);
  CHECK(api->StatCount(&h) == 1, "nothing changed");
  api->StatFree(&h);
}

/* ---- R4: integers that name no live series ---- */

static uint32_t NextRandom(uint64_t* state) {
  *state = *state * 6364136223846793005ull + 1442695040888963407ull;
  /* The low bits of such a generator repeat with short periods, so bits 0 to 10 of the state are
     dropped and two higher ranges are mixed. */
  return (uint32_t)(*state >> 33) ^ (uint32_t)(*state >> 11);
}

static void ForeignHandleCases(const QalApi* api) {
  StatHandle live = api->StatInit();
  const double values[] = {3, 1, 2};
  for (int i = 0; i < 3; ++i) api->StatAdd(&live, &values[i]);
  StatHandle freed = api->StatInit();
  api->StatFree(&freed);

  /* The fixed seed gives the same handles on each run, so a failure can be repeated. */
  uint64_t state = 20261222;
  int nonNeutral = 0;
  uint32_t called = 0;
  for (int i = 0; i < 100000; ++i) {
    StatHandle h = (StatHandle)NextRandom(&state);
    /* A random integer would hardly ever hit the freed handle, so the first round uses it
       outright. */
    if (i == 0) h = freed;
    if (h == live) continue;
    nonNeutral += QalNeutralAnswers(api, h, live, ReleaseRecord, &called);
  }
  /* The sweep marks each function it calls in a bit mask, so a handle-taking function left out of
     it fails here. */
  CHECK(called == QalHandleTakers(), "the sweep called 0x%08x of the 0x%08x that take handles",
        (unsigned)called, (unsigned)QalHandleTakers());
  CHECK(nonNeutral == 0, "%d non-neutral answers to foreign handles", nonNeutral);
  /* The values were added as 3, 1, 2, so index 2 holds 2. Had a foreign handle sorted this series,
     index 2 would hold 3. */
  const int32_t last = 2;
  CHECK(api->StatCount(&live) == 3 && api->StatGetItem(&live, &last) == 2.0,
        "the live series is untouched");
  api->StatFree(&live);
}

/* ---- loading and unloading ---- */

static const char* modulePath;

/* Answers NULL on success or a static message on failure. The main thread does the checking after
   the join, so the workers never touch the failure counter. */
static void* LoadUnloadLoop(void* unused) {
  (void)unused;
  for (int i = 0; i < 200; ++i) {
    void* module = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) return "dlopen failed";
    StatHandle (*init)(void) = (StatHandle(*)(void))dlsym(module, "_StatInit");
    int32_t (*release)(const StatHandle*) =
        (int32_t(*)(const StatHandle*))dlsym(module, "_StatFree");
    if (init == NULL || release == NULL) return "dlsym failed";
    StatHandle h = init();
    if (h == 0) return "StatInit failed";
    release(&h);
    dlclose(module);
  }
  return NULL;
}

static void LoadUnloadCases(void) {
  pthread_t threads[4];
  for (int i = 0; i < 4; ++i) pthread_create(&threads[i], NULL, LoadUnloadLoop, NULL);
  for (int i = 0; i < 4; ++i) {
    void* error = NULL;
    pthread_join(threads[i], &error);
    CHECK(error == NULL, "%s", (const char*)error);
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s path/to/qal_stat.so\n", argv[0]);
    return 2;
  }
  modulePath = argv[1];
  void* module = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
  if (module == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", modulePath, dlerror());
    return 1;
  }
  QalApi api;
  const int missing = QalApiLoad(&api, Resolve, module);
  CHECK(missing == 0, "%d entry points not found", missing);
  /* Stops here because the later cases would call through pointers that were not found. */
  if (missing != 0) return 1;
  CHECK(dlsym(module, "StatAdd") == NULL, "no undecorated twin");
  /* Of the 29 entry points only StatInit and StatInitEx take no handle, which leaves 27 bits set. */
  CHECK(__builtin_popcount(QalHandleTakers()) == 27, "%d entry points take a handle",
        __builtin_popcount(QalHandleTakers()));

  /* Runs first under the process's own control words, so a plain wrong result shows up apart from
     one caused by the host's mode. */
  const int exact = RunExactCases(&api, ReleaseRecord);
  CHECK(exact == 0, "%d exact cases failed", exact);
  HostControlWordCases(&api);
  ReadOnlyArgumentCases(&api);
  NullArgumentCases(&api);
  ForeignHandleCases(&api);
  LoadUnloadCases();
  /* The module stays loaded: like the server, the process keeps it until it exits. */
  printf("%s\n", qalCheckFailures == 0 ? "abi_test: all passed" : "abi_test: FAILED");
  return qalCheckFailures == 0 ? 0 : 1;
}
