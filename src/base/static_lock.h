// A lock for state that lives as long as the module: constant-initialised, so it needs nothing
// at load or unload, and never throws. Not std::mutex: its lock() may throw, which would link the
// C++ runtime's exception support into the legacy module (that support allocates a block at
// every load that it never gives back), and mingw's win32 thread model has no std::mutex at all.
#ifndef QAL_BASE_STATIC_LOCK_H
#define QAL_BASE_STATIC_LOCK_H

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace qal {

class StaticLock {
 public:
  constexpr StaticLock() noexcept = default;
  StaticLock(const StaticLock&) = delete;
  StaticLock& operator=(const StaticLock&) = delete;

#if defined(_WIN32)
  void lock() noexcept {
    AcquireSRWLockExclusive(&lock_);
  }
  void unlock() noexcept {
    ReleaseSRWLockExclusive(&lock_);
  }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
#else
  void lock() noexcept {
    pthread_mutex_lock(&lock_);
  }
  void unlock() noexcept {
    pthread_mutex_unlock(&lock_);
  }

 private:
  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
#endif
};

}  // namespace qal

#endif
