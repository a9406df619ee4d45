// Handles through a block cipher: the integer SQL sees for a packed slot and generation, and back.
//
// A handle is the packed value under Speck32/64 with a 64-bit key drawn from the system's random
// source once per load, xored with the image of 0: h(p) = E(p) ^ E(0). That is still a
// permutation of the 32-bit integers, so every slot and generation keeps a value of its own (and
// the reuse distance of the packed form), and its one fixed point is 0 -> 0: the packed value 0
// is slot 0, which the table never issues, so no issued handle is 0 and no slot or generation is
// given up for it. Without the key, one's own handles tell nothing about the next one or anyone
// else's: a forger is left with blind guesses.
//
// Decryption is a serial chain of 22 rounds. The mapping is fixed for a load, so each thread
// remembers the last handle it decoded; the usual loop of calls on one handle then skips the
// cipher. The memo only suggests a packed value: the table's slot check decides what a value
// names, and a value the memo's slot does not hold goes through the cipher again, so a memo
// from before a key was redrawn can neither name a wrong slot nor hide a live one.
#ifndef QAL_BOUNDARY_HANDLE_CODEC_H
#define QAL_BOUNDARY_HANDLE_CODEC_H

#include <cstdint>

namespace qal {

// Draws this load's key unless one is drawn. Under the table lock, before the first handle is
// issued.
void DrawHandleKey() noexcept;
// Forgets the key, so that the next DrawHandleKey draws a new one. Under the table lock, when no
// call can be running (the module's unload).
void ForgetHandleKey() noexcept;

// The handle of `packed`; the key must have been drawn.
uint32_t HandleOfPacked(uint32_t packed) noexcept;
// The packed value that `handle` is the handle of, through the cipher (0 while no key is drawn:
// no handle has been issued then). Remembered as this thread's last decoded handle.
uint32_t PackedOfHandle(uint32_t handle) noexcept;

#if defined(_WIN32)
// mingw-w64 has no native thread-local storage: its emulation allocates at a thread's first use
// and aborts when that fails. So the Windows modules have no memo and decode every handle.
inline bool RecalledPacked(uint32_t, uint32_t*) noexcept {
  return false;
}
#else
// This thread's memo. Constant-initialised and trivially destructible, so a thread pays no
// constructor or destructor for it; the table never asks it about 0, so the empty memo matches
// nothing.
struct DecodedHandle {
  uint32_t handle = 0;
  uint32_t packed = 0;
};
extern constinit thread_local DecodedHandle lastDecoded;

// True, with the packed value it remembers, when `handle` is the one this thread decoded last.
inline bool RecalledPacked(uint32_t handle, uint32_t* packed) noexcept {
  const DecodedHandle& memo = lastDecoded;
  *packed = memo.packed;
  return memo.handle == handle;
}
#endif

}  // namespace qal

#endif
