/* The 32-bit Windows calling convention of the entry points: cdecl (the caller removes the
 * arguments), integers and addresses in EAX, reals on the x87 stack and nothing else left there,
 * EBX, ESI, EDI and EBP kept, the host's control words given back, and the same results on a
 * stack aligned only to 4 bytes, whatever control words the host set. */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "bits.h"
#include "check.h"
#include "control_words.h"
#include "raw_call.h"

static QalApi api;

/* One call made by hand: ESP aligned down to 16 bytes and lowered by `misalignment`, EBX, ESI,
 * EDI and EBP loaded with `kept`, the three arguments pushed right to left, the function called,
 * and what came back recorded: the bytes of arguments that the callee removed (cdecl: none; the
 * caller removes them), EAX, the four registers (callee-saved), the real result taken off the
 * x87 stack when `returnsReal`, then the x87 status and control word and MXCSR. Offsets are
 * fixed, for the assembly below. */
typedef struct RawCall {
  void* function;           /*  0 */
  const void* arguments[3]; /*  4 */
  uint32_t misalignment;    /* 16 */
  uint32_t returnsReal;     /* 20 */
  uint32_t popped;          /* 24 */
  uint32_t eax;             /* 28 */
  uint32_t kept[4];         /* 32: EBX ESI EDI EBP before the call */
  uint32_t after[4];        /* 48: and after it */
  double real;              /* 64 */
  uint16_t status;          /* 72 */
  uint16_t x87Control;      /* 74 */
  uint32_t mxcsr;           /* 76 */
} RawCall;

_Static_assert(offsetof(RawCall, misalignment) == 16 && offsetof(RawCall, returnsReal) == 20 &&
                   offsetof(RawCall, popped) == 24 && offsetof(RawCall, eax) == 28 &&
                   offsetof(RawCall, kept) == 32 && offsetof(RawCall, after) == 48 &&
                   offsetof(RawCall, real) == 64 && offsetof(RawCall, status) == 72 &&
                   offsetof(RawCall, x87Control) == 74 && offsetof(RawCall, mxcsr) == 76,
               "the offsets the assembly uses");

void CallRaw(RawCall* call);

/* The record, the caller's ESP and ESP at the call are kept in memory: every register that
 * survives a call carries a value under test. */
__asm__(
    ".bss\n"
    ".p2align 2\n"
    "qalRawCallRecord: .space 4\n"
    "qalRawCallCaller: .space 4\n"
    "qalRawCallAtCall: .space 4\n"
    ".text\n"
    ".globl _CallRaw\n"
    ".def _CallRaw; .scl 2; .type 32; .endef\n"
    "_CallRaw:\n"
    "  pushl %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 20(%esp), %eax\n"
    "  movl %eax, qalRawCallRecord\n"
    "  movl %esp, qalRawCallCaller\n"
    "  andl $-16, %esp\n"
    "  subl 16(%eax), %esp\n"
    "  pushl 12(%eax)\n"
    "  pushl 8(%eax)\n"
    "  pushl 4(%eax)\n"
    "  movl %esp, qalRawCallAtCall\n"
    "  movl 32(%eax), %ebx\n"
    "  movl 36(%eax), %esi\n"
    "  movl 40(%eax), %edi\n"
    "  movl 44(%eax), %ebp\n"
    "  call *0(%eax)\n"
    "  movl qalRawCallRecord, %ecx\n"
    "  movl %eax, 28(%ecx)\n"
    "  movl %esp, %edx\n"
    "  subl qalRawCallAtCall, %edx\n"
    "  movl %edx, 24(%ecx)\n"
    "  movl %ebx, 48(%ecx)\n"
    "  movl %esi, 52(%ecx)\n"
    "  movl %edi, 56(%ecx)\n"
    "  movl %ebp, 60(%ecx)\n"
    "  cmpl $0, 20(%ecx)\n"
    "  je 1f\n"
    "  fstpl 64(%ecx)\n"
    "1:\n"
    "  fnstsw 72(%ecx)\n"
    "  fnstcw 74(%ecx)\n"
    "  stmxcsr 76(%ecx)\n"
    "  movl qalRawCallCaller, %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

static const char* const kRegisterNames[4] = {"EBX", "ESI", "EDI", "EBP"};

/* Calls at the host's control words `host`, then checks what a cdecl callee must keep. */
static void CallKept(RawCall* call, int host, const char* name) {
  for (int r = 0; r < 4; ++r) call->kept[r] = 0xA5C30000u ^ ((uint32_t)host << 12) ^ (r * 0x111u);
  const uint16_t x87 = ReadX87();
  const uint32_t sse = ReadSse();
  LoadX87(kRawCallHosts[host].x87);
  LoadSse(kRawCallHosts[host].sse);
  CallRaw(call);
  LoadX87(x87);
  LoadSse(sse);
  for (int r = 0; r < 4; ++r) {
    CHECK(call->after[r] == call->kept[r], "%s changed %s to 0x%08lx", name, kRegisterNames[r],
          (unsigned long)call->after[r]);
  }
  CHECK(call->x87Control == kRawCallHosts[host].x87,
        "%s: x87 control word 0x%04x, the host's 0x%04x", name, call->x87Control,
        kRawCallHosts[host].x87);
  CHECK((call->mxcsr & 0xFFC0u) == (kRawCallHosts[host].sse & 0xFFC0u),
        "%s: MXCSR 0x%08lx, the host's 0x%08lx", name, (unsigned long)call->mxcsr,
        (unsigned long)kRawCallHosts[host].sse);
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
      CallKept(&call, (int)(misalignment / 4) % kRawCallHostCount, kQalExportNames[i]);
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
      CallKept(&call, (int)(misalignment / 4) % kRawCallHostCount, calls[i].name);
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
