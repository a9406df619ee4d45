/* The caller's arithmetic control words, as a host would set them before calling: the x87
 * control word and the SSE MXCSR, or aarch64's FPCR. Pending x87 exceptions are cleared before a
 * load, so that unmasking one does not raise it at the next instruction. */
#ifndef QAL_TESTS_CONTROL_WORDS_H
#define QAL_TESTS_CONTROL_WORDS_H

#include <stdint.h>

#if defined(__i386__) || defined(__x86_64__)
static inline uint16_t ReadX87(void) {
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}
static inline void LoadX87(uint16_t word) {
  __asm__ volatile("fclex\n\tfldcw %0" : : "m"(word));
}
static inline uint32_t ReadSse(void) {
  uint32_t word;
  __asm__ volatile("stmxcsr %0" : "=m"(word));
  return word;
}
static inline void LoadSse(uint32_t word) {
  __asm__ volatile("ldmxcsr %0" : : "m"(word));
}

#elif defined(__aarch64__)
/* aarch64's FPCR: rounding (bits 22-23), flush-to-zero (24), default NaN (25), trap enables. */
static inline uint64_t ReadFpcr(void) {
  uint64_t word;
  __asm__ volatile("mrs %0, fpcr" : "=r"(word));
  return word;
}
static inline void LoadFpcr(uint64_t word) {
  __asm__ volatile("msr fpcr, %0" : : "r"(word));
}
#endif

#endif
