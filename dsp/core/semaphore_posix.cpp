#include "dsp/core/semaphore.h"

#include <semaphore>

namespace Vexa {

struct Semaphore::Impl
{
  std::counting_semaphore<> semaphore{0};
};

Semaphore::Semaphore() : impl(std::make_unique<Impl>()) {}

Semaphore::~Semaphore() = default;

void Semaphore::release(std::ptrdiff_t update) noexcept { impl->semaphore.release(update); }

void Semaphore::acquire() noexcept { impl->semaphore.acquire(); }

}  // namespace Vexa
