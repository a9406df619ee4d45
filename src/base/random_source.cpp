// Linux: getrandom, never blocking (before the kernel's pool is ready it fails, and the clock is
// used). Windows: the C runtime's rand_s (msvcrt.dll, which the module imports anyway; it draws
// from the system's RtlGenRandom), so the DLL needs no other import.
#if defined(_WIN32)
#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>
#else
#include <sys/random.h>
#include <time.h>
#include <unistd.h>
#endif

#include "base/random_source.h"

namespace qal {
namespace {

// A stand-in when the system's source fails: the clock, the process and where things were
// loaded, mixed, so that at least two loads do not share a key.
void MixFromClock(uint32_t* words, std::size_t count) noexcept {
  uint64_t state = reinterpret_cast<uintptr_t>(words) ^ reinterpret_cast<uintptr_t>(&MixFromClock);
#if defined(_WIN32)
  LARGE_INTEGER ticks;
  QueryPerformanceCounter(&ticks);
  state ^= static_cast<uint64_t>(ticks.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 32);
#else
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  state ^= static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
           (static_cast<uint64_t>(getpid()) << 44);
#endif
  for (std::size_t i = 0; i < count; ++i) {
    // splitmix64
    state += 0x9e3779b97f4a7c15u;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    words[i] = static_cast<uint32_t>(z ^ (z >> 31));
  }
}

}  // namespace

bool DrawRandomWords(uint32_t* words, std::size_t count) noexcept {
  bool drawn = true;
#if defined(_WIN32)
  for (std::size_t i = 0; i < count && drawn; ++i) {
    unsigned int word = 0;
    drawn = rand_s(&word) == 0;
    words[i] = word;
  }
#else
  const std::size_t bytes = count * sizeof(uint32_t);
  drawn = getrandom(words, bytes, GRND_NONBLOCK) == static_cast<ssize_t>(bytes);
#endif
  if (!drawn) MixFromClock(words, count);
  return drawn;
}

}  // namespace qal
