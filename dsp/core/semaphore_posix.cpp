#include "dsp/core/semaphore.h"

#include <semaphore.h>

#include <cerrno>
#include <new>

namespace Vexa {

// A POSIX semaphore: sem_post wakes at most one waiting thread (glibc makes the futex call
// only when a thread waits), where libstdc++'s counting_semaphore wakes every waiter.
struct Semaphore::Impl
{
  sem_t semaphore;
};

Semaphore::Semaphore() : impl(std::make_unique<Impl>())
{
  if (sem_init(&impl->semaphore, 0, 0) != 0) {
    throw std::bad_alloc();
  }
}

Semaphore::~Semaphore() { sem_destroy(&impl->semaphore); }

void Semaphore::release(std::ptrdiff_t update) noexcept
{
  for (std::ptrdiff_t k = 0; k < update; ++k) {
    sem_post(&impl->semaphore);
  }
}

void Semaphore::acquire() noexcept
{
  while (sem_wait(&impl->semaphore) != 0 && errno == EINTR) {}
}

}  // namespace Vexa
