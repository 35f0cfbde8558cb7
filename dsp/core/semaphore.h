#pragma once
// A counting semaphore, as std::counting_semaphore<> but one that keeps every release on
// every target. One file per platform: semaphore_posix.cpp wraps std::counting_semaphore
// (a futex on Linux); semaphore_win32.cpp a Win32 semaphore, because libstdc++ 12's
// semaphore and atomic wait on MinGW-w64, which has no futex, can lose a release and
// leave a waiting thread asleep for good. release is safe on a real-time thread: no
// lock, no allocation, no wait.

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

  /// Adds `update` (>= 1) to the count, waking as many waiting threads.
  void release(std::ptrdiff_t update = 1) noexcept;
  /// Waits until the count is above 0, then takes one.
  void acquire() noexcept;

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace Vexa
