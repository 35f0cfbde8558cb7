#pragma once

// Reference counting for the host's own VST3 objects and a smart pointer for any
// interface pointer (ours or the plug-in's).

#include "vst3/base.h"

#include <atomic>
#include <cstddef>
#include <tuple>
#include <utility>

namespace Vexa::hosting {

/// Base of a heap-allocated host object implementing `Interfaces...` (each derived from
/// FUnknown). The count starts at 1 and the object deletes itself when it drops to 0.
/// queryInterface answers FUnknown (as the first interface) and every listed interface.
template <typename... Interfaces>
class RefCounted : public Interfaces...
{
public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  vst3::tresult ABI_CALL queryInterface(const char* id, void** obj) override
  {
    if (obj == nullptr) {
      return vst3::kInvalidArgument;
    }
    *obj = nullptr;
    if (vst3::uid_equal(id, vst3::FUnknown::iid)) {
      *obj = static_cast<vst3::FUnknown*>(static_cast<First*>(this));
    } else {
      ((vst3::uid_equal(id, Interfaces::iid) ? (*obj = static_cast<Interfaces*>(this), true) : false) || ...);
    }
    if (*obj == nullptr) {
      return vst3::kNoInterface;
    }
    addRef();
    return vst3::kResultOk;
  }

  vst3::uint32 ABI_CALL addRef() override { return count.fetch_add(1, std::memory_order_relaxed) + 1; }

  vst3::uint32 ABI_CALL release() override
  {
    const vst3::uint32 left = count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
      delete this;
    }
    return left;
  }

  /// Current count, for tests that check a plug-in's balance of addRef and release.
  vst3::uint32 ref_count() const noexcept { return count.load(std::memory_order_relaxed); }

protected:
  virtual ~RefCounted() = default;

private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
  std::atomic<vst3::uint32> count{1};
};

/// Owns one reference on an interface pointer; releases it on destruction.
template <typename T>
class Ptr
{
public:
  Ptr() noexcept = default;
  Ptr(std::nullptr_t) noexcept {}
  Ptr(const Ptr& other) noexcept : p(other.p)
  {
    if (p) {
      p->addRef();
    }
  }
  Ptr(Ptr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  template <typename U>
  Ptr(Ptr<U>&& other) noexcept : p(other.detach())
  {}
  ~Ptr() { reset(); }

  Ptr& operator=(Ptr other) noexcept
  {
    std::swap(p, other.p);
    return *this;
  }

  /// Takes over a reference the caller already owns (e.g. from createInstance).
  static Ptr adopt(T* raw) noexcept
  {
    Ptr r;
    r.p = raw;
    return r;
  }
  /// Adds a reference of its own.
  static Ptr share(T* raw) noexcept
  {
    if (raw) {
      raw->addRef();
    }
    return adopt(raw);
  }

  void reset() noexcept
  {
    if (T* old = std::exchange(p, nullptr)) {
      old->release();
    }
  }
  /// Gives the reference away to the caller.
  T* detach() noexcept { return std::exchange(p, nullptr); }

  T* get() const noexcept { return p; }
  T* operator->() const noexcept { return p; }
  T& operator*() const noexcept { return *p; }
  explicit operator bool() const noexcept { return p != nullptr; }

private:
  T* p = nullptr;
};

/// Creates a host object (count 1, owned by the returned pointer).
template <typename T, typename... Args>
Ptr<T> make_ref(Args&&... args)
{
  return Ptr<T>::adopt(new T(std::forward<Args>(args)...));
}

/// queryInterface for `I` on `object`; null when `object` is null or lacks `I`.
template <typename I>
Ptr<I> query(vst3::FUnknown* object)
{
  if (object == nullptr) {
    return {};
  }
  void* out = nullptr;
  if (object->queryInterface(I::iid, &out) != vst3::kResultOk || out == nullptr) {
    return {};
  }
  return Ptr<I>::adopt(static_cast<I*>(out));
}

}  // namespace Vexa::hosting
