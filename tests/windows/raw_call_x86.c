/* The 32-bit Windows calling convention of the entry points: cdecl (the caller removes the
 * arguments), integers and addresses in EAX, reals on the x87 stack and nothing else left there,
 * and the same results on a stack aligned only to 4 bytes. */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "bits.h"
#include "check.h"
#include "raw_call.h"

static QalApi api;

/* One call made by hand: ESP aligned down to 16 bytes and lowered by `misalignment`, the three
 * arguments pushed right to left, the function called, and what came back recorded: the bytes of
 * arguments that the callee removed (cdecl: none; the caller removes them), EAX, the real result
 * taken off the x87 stack when `returnsReal`, and the x87 status word afterwards. */
typedef struct RawCall {
  void* function;
  const void* arguments[3];
  uint32_t misalignment;
  uint32_t returnsReal;
  uint32_t popped;
  uint32_t eax;
  double real;
  uint16_t status;
} RawCall;

static void CallRaw(RawCall* call) {
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "andl $-16, %%esp\n\t"
      "subl %c[misalignment](%%ebx), %%esp\n\t"
      "pushl %c[argument2](%%ebx)\n\t"
      "pushl %c[argument1](%%ebx)\n\t"
      "pushl %c[argument0](%%ebx)\n\t"
      "movl %%esp, %%edi\n\t"
      "call *%c[function](%%ebx)\n\t"
      "movl %%eax, %c[eax](%%ebx)\n\t"
      "movl %%esp, %%eax\n\t"
      "subl %%edi, %%eax\n\t"
      "movl %%eax, %c[popped](%%ebx)\n\t"
      "movl %%esi, %%esp\n\t"
      "cmpl $0, %c[returnsReal](%%ebx)\n\t"
      "je 1f\n\t"
      "fstpl %c[real](%%ebx)\n"
      "1:\n\t"
      "fnstsw %c[status](%%ebx)"
      :
      : "b"(call), [function] "i"(offsetof(RawCall, function)),
        [argument0] "i"(offsetof(RawCall, arguments[0])),
        [argument1] "i"(offsetof(RawCall, arguments[1])),
        [argument2] "i"(offsetof(RawCall, arguments[2])),
        [misalignment] "i"(offsetof(RawCall, misalignment)),
        [returnsReal] "i"(offsetof(RawCall, returnsReal)), [popped] "i"(offsetof(RawCall, popped)),
        [eax] "i"(offsetof(RawCall, eax)), [real] "i"(offsetof(RawCall, real)),
        [status] "i"(offsetof(RawCall, status))
      : "eax", "ecx", "edx", "esi", "edi", "memory", "cc");
}

static uint32_t X87Top(uint16_t status) {
  return (status >> 11) & 7;
}

/* Every entry point, called with pointers to zeros (handle 0, integer 0, real 0.0, time stamp
 * day 0 time 0) on a stack at each 4-byte alignment, leaves its arguments on the stack and
 * returns its result where its kind says: integers, handles and record addresses in EAX, reals
 * on the x87 stack (and nothing else left there). */
static void CallingConventionCases(void) {
  static const uint32_t zeros[4] = {0, 0, 0, 0};
  uint16_t status;
  __asm__ volatile("fnstsw %0" : "=m"(status));
  const uint32_t topBefore = X87Top(status);
  for (uint32_t misalignment = 0; misalignment < 16; misalignment += 4) {
    for (int i = 0; i < kQalEntryCount; ++i) {
      RawCall call = {.function = EntryPoint(&api, kQalExportNames[i]),
                      .arguments = {zeros, zeros, zeros},
                      .misalignment = misalignment,
                      .returnsReal = ResultKind(i) == 'R'};
      CallRaw(&call);
      CHECK(call.popped == 0, "%s removed %lu bytes of arguments", kQalExportNames[i],
            (unsigned long)call.popped);
      CHECK(X87Top(call.status) == topBefore, "%s left the x87 stack at %lu", kQalExportNames[i],
            (unsigned long)X87Top(call.status));
      if (ResultKind(i) == 'H' && call.eax != 0) {
        const StatHandle made = (StatHandle)call.eax;
        api.StatFree(&made);
      }
      if (ResultKind(i) == 'T') {
        const StatTimeStamp* record = (const StatTimeStamp*)(uintptr_t)call.eax;
        CHECK(record != NULL && record->date == 0 && record->time == 0, "%s record",
              kQalExportNames[i]);
        free((void*)record);
      }
    }
  }
}

/* The computing entry points on a stack that is only 4-byte aligned, as hosts built with
 * Microsoft's compiler keep it, give what they give on an aligned one. Each round uses fresh
 * series, so no cached statistic stands in for the computation. */
enum { kAlignedValues = 257, kAlignedResults = 16 };

static void AlignedRound(uint32_t misalignment, int raw, uint64_t results[kAlignedResults]) {
  StatHandle y = api.StatInitEx(&(const int32_t){kAlignedValues});
  StatHandle x = api.StatInit();
  for (int k = 0; k < kAlignedValues; ++k) {
    const double value = (k * 37 % 101) / 8.0, position = k / 16.0;
    api.StatAdd(&y, &value);
    api.StatAdd(&x, &position);
  }
  const int32_t order3 = 3, orderMinus2 = -2, degree = 2;
  const double at = 1.75;
  static const struct {
    const char* name;
    int arguments; /* 1: (y), 2: (y, order or x), 3: (x, y, degree) */
    int which;     /* second argument: 0 order 3, 1 order -2, 2 the real `at` */
    int real;
  } calls[] = {{"_StatMean", 1, 0, 1},         {"_StatVariance", 1, 0, 1},
               {"_StatStdDevSel", 1, 0, 1},    {"_StatSkew", 1, 0, 1},
               {"_StatSkewSel", 1, 0, 1},      {"_StatCentralMoment", 2, 0, 1},
               {"_StatCommonMoment", 2, 1, 1}, {"_StatPoly", 2, 2, 0},
               {"_StatMedian", 1, 0, 1},       {"_StatLS", 3, 0, 0},
               {"_StatMeanTimeStamp", 1, 0, 0}};
  int n = 0;
  for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
    const void* second = calls[i].which == 0   ? (const void*)&order3
                         : calls[i].which == 1 ? (const void*)&orderMinus2
                                               : (const void*)&at;
    RawCall call = {.function = EntryPoint(&api, calls[i].name),
                    .arguments = {&y, second, &y},
                    .misalignment = misalignment,
                    .returnsReal = (uint32_t)calls[i].real};
    if (calls[i].arguments == 3) {
      call.arguments[0] = &x;
      call.arguments[1] = &y;
      call.arguments[2] = &degree;
    }
    if (raw) {
      CallRaw(&call);
    } else if (calls[i].real) {
      typedef double(QAL_CDECL * Real2)(const void*, const void*);
      call.real = ((Real2)call.function)(call.arguments[0], call.arguments[1]);
    } else {
      typedef uint32_t(QAL_CDECL * Word3)(const void*, const void*, const void*);
      call.eax = ((Word3)call.function)(call.arguments[0], call.arguments[1], call.arguments[2]);
    }
    if (calls[i].real) {
      results[n++] = Bits(call.real);
    } else if (strcmp(calls[i].name, "_StatLS") == 0) {
      StatHandle fit = (StatHandle)call.eax;
      for (int32_t c = 0; c < 3; ++c) results[n++] = Bits(api.StatGetItem(&fit, &c));
      api.StatFree(&fit);
    } else if (strcmp(calls[i].name, "_StatMeanTimeStamp") == 0) {
      StatTimeStamp* record = (StatTimeStamp*)(uintptr_t)call.eax;
      results[n++] = record == NULL ? ~0ull : (uint64_t)(uint32_t)record->date << 32 | record->time;
      free(record);
    } else {
      results[n++] = call.eax;
    }
  }
  while (n < kAlignedResults) results[n++] = 0;
  api.StatFree(&x);
  api.StatFree(&y);
}

static void StackAlignmentCases(void) {
  uint64_t expected[kAlignedResults], got[kAlignedResults];
  AlignedRound(0, 0, expected);
  for (uint32_t misalignment = 0; misalignment < 16; misalignment += 4) {
    AlignedRound(misalignment, 1, got);
    for (int i = 0; i < kAlignedResults; ++i) {
      CHECK(got[i] == expected[i], "stack at 16n-%lu: result %d is 0x%016llx, expected 0x%016llx",
            (unsigned long)misalignment, i, (unsigned long long)got[i],
            (unsigned long long)expected[i]);
    }
  }
}

void RawCallCases(const QalApi* entryPoints) {
  api = *entryPoints;
  CallingConventionCases();
  StackAlignmentCases();
}
