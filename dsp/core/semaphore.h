#pragma once
// A counting semaphore, as std::counting_semaphore<> but one that keeps every release on
// every target and wakes one waiting thread per unit released. One file per platform:
// semaphore_posix.cpp wraps a POSIX semaphore (sem_post: a futex wake of one thread on
// Linux, no system call when none waits); semaphore_win32.cpp a Win32 semaphore
// (ReleaseSemaphore of 1 wakes one thread). Neither uses libstdc++ 12's semaphore: it
// wakes every waiting thread on each release, and on MinGW-w64, which has no futex, its
// atomic wait can lose a release and leave a waiting thread asleep for good. release is
// safe on a real-time thread: no lock, no allocation, no wait.

#include <cstddef>
#include <memory>

namespace Vexa {

class Semaphore
{
public:
  /// Count 0. Throws std::bad_alloc when the system has no semaphore to give.
  Semaphore();
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  /// Adds `update` (>= 1) to the count, waking at most as many waiting threads.
  void release(std::ptrdiff_t update = 1) noexcept;
  /// Waits until the count is above 0, then takes one.
  void acquire() noexcept;

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace Vexa
