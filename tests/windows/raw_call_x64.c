/* The 64-bit Windows calling convention of the entry points, checked from a call made by hand:
 * arguments in RCX, RDX and R8 with 32 bytes of home space above the return address, integers
 * and addresses back in RAX, reals in XMM0; RBX, RBP, RDI, RSI, R12-R15 and XMM6-XMM15 kept, RSP
 * back where it was, the x87 stack left empty, and the x87 control word and MXCSR's control bits
 * (all of them callee-saved) as the host set them. Each entry point is called at several host
 * control words, on a live series, and its result must be the one a compiled call gets. */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "bits.h"
#include "check.h"
#include "control_words.h"
#include "raw_call.h"

/* The record QalRawCall64 works from: offsets are fixed, for the assembly below. */
typedef struct RawCall64 {
  void* function;           /*   0 */
  const void* arguments[3]; /*   8 */
  uint64_t gprIn[8];        /*  32: RBX RBP RDI RSI R12 R13 R14 R15 loaded before the call */
  uint64_t gprOut[8];       /*  96: the same registers after it */
  uint64_t xmmIn[20];       /* 160: XMM6-XMM15 before */
  uint64_t xmmOut[20];      /* 320: and after */
  uint64_t rax;             /* 480 */
  uint64_t xmm0;            /* 488: the low 64 bits of XMM0 */
  int64_t rspMoved;         /* 496: RSP after the call minus RSP before it */
  uint32_t mxcsr;           /* 504 */
  uint16_t x87[14]; /* 508: FNSTENV's 28 bytes: control, status and tag word at bytes 0, 4, 8 */
} RawCall64;

_Static_assert(offsetof(RawCall64, arguments) == 8 && offsetof(RawCall64, gprIn) == 32 &&
                   offsetof(RawCall64, gprOut) == 96 && offsetof(RawCall64, xmmIn) == 160 &&
                   offsetof(RawCall64, xmmOut) == 320 && offsetof(RawCall64, rax) == 480 &&
                   offsetof(RawCall64, xmm0) == 488 && offsetof(RawCall64, rspMoved) == 496 &&
                   offsetof(RawCall64, mxcsr) == 504 && offsetof(RawCall64, x87) == 508,
               "the offsets the assembly uses");

void QalRawCall64(RawCall64* call);

/* Keeps the test's own callee-saved registers, loads the record's values into them, calls with
 * an aligned stack and home space, records what came back, and restores its own registers. The
 * record and RSP are kept in memory, since every register that survives a call carries a value
 * under test. */
__asm__(
    ".bss\n"
    ".p2align 3\n"
    "qalRawCallRecord: .space 8\n"
    "qalRawCallStack: .space 8\n"
    ".text\n"
    ".globl QalRawCall64\n"
    ".def QalRawCall64; .scl 2; .type 32; .endef\n"
    "QalRawCall64:\n"
    "  pushq %rbp\n"
    "  pushq %rbx\n"
    "  pushq %rdi\n"
    "  pushq %rsi\n"
    "  pushq %r12\n"
    "  pushq %r13\n"
    "  pushq %r14\n"
    "  pushq %r15\n"
    "  subq $168, %rsp\n" /* 8 pushes and this: RSP is 16-byte aligned again */
    "  movdqu %xmm6, 0(%rsp)\n"
    "  movdqu %xmm7, 16(%rsp)\n"
    "  movdqu %xmm8, 32(%rsp)\n"
    "  movdqu %xmm9, 48(%rsp)\n"
    "  movdqu %xmm10, 64(%rsp)\n"
    "  movdqu %xmm11, 80(%rsp)\n"
    "  movdqu %xmm12, 96(%rsp)\n"
    "  movdqu %xmm13, 112(%rsp)\n"
    "  movdqu %xmm14, 128(%rsp)\n"
    "  movdqu %xmm15, 144(%rsp)\n"
    "  movq %rcx, qalRawCallRecord(%rip)\n"
    "  movq %rcx, %rax\n"
    "  movdqu 160(%rax), %xmm6\n"
    "  movdqu 176(%rax), %xmm7\n"
    "  movdqu 192(%rax), %xmm8\n"
    "  movdqu 208(%rax), %xmm9\n"
    "  movdqu 224(%rax), %xmm10\n"
    "  movdqu 240(%rax), %xmm11\n"
    "  movdqu 256(%rax), %xmm12\n"
    "  movdqu 272(%rax), %xmm13\n"
    "  movdqu 288(%rax), %xmm14\n"
    "  movdqu 304(%rax), %xmm15\n"
    "  movq 32(%rax), %rbx\n"
    "  movq 40(%rax), %rbp\n"
    "  movq 48(%rax), %rdi\n"
    "  movq 56(%rax), %rsi\n"
    "  movq 64(%rax), %r12\n"
    "  movq 72(%rax), %r13\n"
    "  movq 80(%rax), %r14\n"
    "  movq 88(%rax), %r15\n"
    "  movq 8(%rax), %rcx\n"
    "  movq 16(%rax), %rdx\n"
    "  movq 24(%rax), %r8\n"
    "  movq 0(%rax), %r10\n"
    "  subq $32, %rsp\n" /* the callee's home space */
    "  movq %rsp, qalRawCallStack(%rip)\n"
    "  callq *%r10\n"
    "  movq qalRawCallRecord(%rip), %r10\n"
    "  movq %rax, 480(%r10)\n"
    "  movq %xmm0, 488(%r10)\n"
    "  movq %rsp, %r11\n"
    "  subq qalRawCallStack(%rip), %r11\n"
    "  movq %r11, 496(%r10)\n"
    "  movq %rbx, 96(%r10)\n"
    "  movq %rbp, 104(%r10)\n"
    "  movq %rdi, 112(%r10)\n"
    "  movq %rsi, 120(%r10)\n"
    "  movq %r12, 128(%r10)\n"
    "  movq %r13, 136(%r10)\n"
    "  movq %r14, 144(%r10)\n"
    "  movq %r15, 152(%r10)\n"
    "  movdqu %xmm6, 320(%r10)\n"
    "  movdqu %xmm7, 336(%r10)\n"
    "  movdqu %xmm8, 352(%r10)\n"
    "  movdqu %xmm9, 368(%r10)\n"
    "  movdqu %xmm10, 384(%r10)\n"
    "  movdqu %xmm11, 400(%r10)\n"
    "  movdqu %xmm12, 416(%r10)\n"
    "  movdqu %xmm13, 432(%r10)\n"
    "  movdqu %xmm14, 448(%r10)\n"
    "  movdqu %xmm15, 464(%r10)\n"
    "  stmxcsr 504(%r10)\n"
    "  fnstenv 508(%r10)\n"
    "  fldcw 508(%r10)\n" /* FNSTENV masked every x87 exception: the control word back */
    "  addq $32, %rsp\n"
    "  movdqu 0(%rsp), %xmm6\n"
    "  movdqu 16(%rsp), %xmm7\n"
    "  movdqu 32(%rsp), %xmm8\n"
    "  movdqu 48(%rsp), %xmm9\n"
    "  movdqu 64(%rsp), %xmm10\n"
    "  movdqu 80(%rsp), %xmm11\n"
    "  movdqu 96(%rsp), %xmm12\n"
    "  movdqu 112(%rsp), %xmm13\n"
    "  movdqu 128(%rsp), %xmm14\n"
    "  movdqu 144(%rsp), %xmm15\n"
    "  addq $168, %rsp\n"
    "  popq %r15\n"
    "  popq %r14\n"
    "  popq %r13\n"
    "  popq %r12\n"
    "  popq %rsi\n"
    "  popq %rdi\n"
    "  popq %rbx\n"
    "  popq %rbp\n"
    "  retq\n");

static const char* const kRegisterNames[8] = {"RBX", "RBP", "RDI", "RSI",
                                              "R12", "R13", "R14", "R15"};

/* The kinds of an entry point's arguments, from the registry: the first letter of each. */
static int ArgumentKinds(int index, char kinds[3]) {
  static const char* const kArguments[kQalEntryCount] = {
#define QAL_ARGUMENT_KINDS(name, result, arguments) #arguments,
      QAL_STAT_ENTRY_POINTS(QAL_ARGUMENT_KINDS)
#undef QAL_ARGUMENT_KINDS
  };
  int count = 0;
  const char* text = kArguments[index];
  for (int i = 1; text[i] != 0 && count < 3; ++i) {
    if (text[i - 1] == '(' || text[i - 1] == ' ') kinds[count++] = text[i];
  }
  return count;
}

static uint16_t X87Status(void) {
  uint16_t status;
  __asm__ volatile("fnstsw %0" : "=m"(status));
  return status;
}

enum { kValues = 40 };

/* One entry point at one host's control words: a raw call on fresh series, its results and what
 * it left in the registers, against a compiled call on equal series. */
static void OneRawCall(const QalApi* api, int index, uint16_t hostX87, uint32_t hostSse,
                       uint64_t round) {
  const char* name = kQalExportNames[index];
  StatHandle series[2][2];
  for (int copy = 0; copy < 2; ++copy) {
    series[copy][0] = api->StatInit();
    series[copy][1] = api->StatInit();
    for (int k = 0; k < kValues; ++k) {
      const double y = (k * 37 % 101) / 8.0 - 3.0, x = k / 4.0;
      api->StatAdd(&series[copy][0], &y);
      api->StatAdd(&series[copy][1], &x);
    }
  }
  const int32_t integer = 5; /* an order outside -3..3, an index, a capacity, a degree */
  const double real = 1.75;
  const StatTimeStamp stamp = {45000, 432000000};
  char kinds[3];
  const int count = ArgumentKinds(index, kinds);
  const void* arguments[2][3] = {{0}};
  for (int copy = 0; copy < 2; ++copy) {
    int handles = 0;
    for (int a = 0; a < count; ++a) {
      arguments[copy][a] = kinds[a] == 'H'   ? (const void*)&series[copy][handles++ == 0 ? 1 : 0]
                           : kinds[a] == 'I' ? (const void*)&integer
                           : kinds[a] == 'R' ? (const void*)&real
                                             : (const void*)&stamp;
    }
    /* One handle argument names the values; StatLS fits the values (second) over x (first). */
    if (count >= 1 && kinds[0] == 'H' && (count < 2 || kinds[1] != 'H')) {
      arguments[copy][0] = &series[copy][0];
    }
  }

  RawCall64 call;
  memset(&call, 0, sizeof call);
  call.function = EntryPoint(api, name);
  memcpy(call.arguments, arguments[0], sizeof call.arguments);
  for (int r = 0; r < 8; ++r) call.gprIn[r] = 0xA5C3000000000000ull ^ (round << 32) ^ (r * 0x111u);
  for (int r = 0; r < 20; ++r) call.xmmIn[r] = 0x6E6D000000000000ull ^ (round << 24) ^ r;

  /* The compiled call, at the same control words, on the other copy of the series. */
  typedef uint64_t (*Word3)(const void*, const void*, const void*);
  typedef double (*Real3)(const void*, const void*, const void*);
  const uint16_t x87 = ReadX87();
  const uint32_t sse = ReadSse();
  const char kind = ResultKind(index);
  LoadX87(hostX87);
  LoadSse(hostSse);
  const uint64_t compiled =
      kind == 'R' ? Bits(((Real3)call.function)(arguments[1][0], arguments[1][1], arguments[1][2]))
                  : ((Word3)call.function)(arguments[1][0], arguments[1][1], arguments[1][2]);
  LoadX87(hostX87);
  LoadSse(hostSse);
  const uint16_t statusBefore = X87Status();
  QalRawCall64(&call);
  LoadX87(x87);
  LoadSse(sse);

  for (int r = 0; r < 8; ++r) {
    CHECK(call.gprOut[r] == call.gprIn[r], "%s changed %s to 0x%016llx", name, kRegisterNames[r],
          (unsigned long long)call.gprOut[r]);
  }
  for (int r = 0; r < 10; ++r) {
    CHECK(
        call.xmmOut[2 * r] == call.xmmIn[2 * r] && call.xmmOut[2 * r + 1] == call.xmmIn[2 * r + 1],
        "%s changed XMM%d", name, r + 6);
  }
  CHECK(call.rspMoved == 0, "%s moved RSP by %lld", name, (long long)call.rspMoved);
  CHECK(call.x87[0] == hostX87, "%s: x87 control word 0x%04x, the host's 0x%04x", name, call.x87[0],
        hostX87);
  CHECK((call.mxcsr & 0xFFC0u) == (hostSse & 0xFFC0u), "%s: MXCSR 0x%08lx, the host's 0x%08lx",
        name, (unsigned long)call.mxcsr, (unsigned long)hostSse);
  CHECK(call.x87[4] == 0xFFFF, "%s left x87 registers in use (tag word 0x%04x)", name, call.x87[4]);
  CHECK((call.x87[2] & 0x3800) == (statusBefore & 0x3800), "%s moved the x87 stack top", name);

  switch (kind) {
    case 'R':
      CHECK(call.xmm0 == compiled, "%s answered 0x%016llx in XMM0, 0x%016llx compiled", name,
            (unsigned long long)call.xmm0, (unsigned long long)compiled);
      break;
    case 'I':
      CHECK((uint32_t)call.rax == (uint32_t)compiled, "%s answered %ld in EAX, %ld compiled", name,
            (long)(int32_t)call.rax, (long)(int32_t)compiled);
      break;
    case 'H': {
      /* New series (fits, copies) hold the same values; a cleared one is named again. */
      const StatHandle made[2] = {(StatHandle)call.rax, (StatHandle)compiled};
      CHECK((made[0] == 0) == (made[1] == 0), "%s: handle %ld raw, %ld compiled", name,
            (long)made[0], (long)made[1]);
      CHECK(api->StatCount(&made[0]) == api->StatCount(&made[1]), "%s: counts differ", name);
      const int32_t last = api->StatCount(&made[0]) - 1;
      CHECK(Bits(api->StatGetItem(&made[0], &last)) == Bits(api->StatGetItem(&made[1], &last)),
            "%s: values differ", name);
      for (int i = 0; i < 2; ++i) {
        if (made[i] != series[i][0] && made[i] != series[i][1]) api->StatFree(&made[i]);
      }
      break;
    }
    default: {
      StatTimeStamp* records[2] = {(StatTimeStamp*)(uintptr_t)call.rax,
                                   (StatTimeStamp*)(uintptr_t)compiled};
      CHECK(records[0] != NULL && records[1] != NULL && records[0]->date == records[1]->date &&
                records[0]->time == records[1]->time,
            "%s: time stamps differ", name);
      free(records[0]);
      free(records[1]);
    }
  }
  for (int copy = 0; copy < 2; ++copy) {
    api->StatFree(&series[copy][0]);
    api->StatFree(&series[copy][1]);
  }
}

void RawCallCases(const QalApi* api) {
  uint64_t round = 0;
  for (int h = 0; h < kRawCallHostCount; ++h) {
    for (int i = 0; i < kQalEntryCount; ++i) {
      OneRawCall(api, i, kRawCallHosts[h].x87, kRawCallHosts[h].sse, ++round);
    }
  }
}
