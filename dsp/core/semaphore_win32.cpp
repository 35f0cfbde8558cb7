/*
 * Implements Semaphore with a Win32 semaphore object, one handle per instance.
 */
#include "dsp/core/semaphore.h"

#include <windows.h>

#include <climits>
#include <new>

namespace Vexa {

struct Semaphore::Impl
{
  HANDLE handle = CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr);
};

Semaphore::Semaphore() : impl(std::make_unique<Impl>())
{
  // Throwing here means ~Semaphore never runs, so CloseHandle is not called on the null handle;
  // impl is still freed.
  if (impl->handle == nullptr) {
    throw std::bad_alloc();
  }
}

Semaphore::~Semaphore() { CloseHandle(impl->handle); }

void Semaphore::release(std::ptrdiff_t update) noexcept
{
  ReleaseSemaphore(impl->handle, static_cast<LONG>(update), nullptr);
}

void Semaphore::acquire() noexcept { WaitForSingleObject(impl->handle, INFINITE); }

}  // namespace Vexa
