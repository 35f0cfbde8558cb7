#pragma once
// A value that one thread may write while others read it, without a lock: every load and
// store is atomic with relaxed order, so a reader sees either the old or the new value,
// never a torn one, and orders nothing else around it. Copyable (a copy reads the value
// once), so it can stand in a plain struct where a double stood.

#include <atomic>

namespace Vexa {

template <typename T>
class RelaxedAtomic
{
public:
  static_assert(std::atomic<T>::is_always_lock_free, "shared from the audio thread: must never take a lock");

  constexpr RelaxedAtomic(T initial = T()) noexcept : held(initial) {}
  RelaxedAtomic(const RelaxedAtomic& other) noexcept : held(other.load()) {}
  RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept
  {
    store(other.load());
    return *this;
  }
  RelaxedAtomic& operator=(T v) noexcept
  {
    store(v);
    return *this;
  }

  T load() const noexcept { return held.load(std::memory_order_relaxed); }
  void store(T v) noexcept { held.store(v, std::memory_order_relaxed); }
  operator T() const noexcept { return load(); }

private:
  std::atomic<T> held;
};

}  // namespace Vexa
