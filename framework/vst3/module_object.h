#pragma once
// Reference counting and interface lookup for the module's own objects (factory, instance,
// view, run-loop client): one helper instead of a hand-written queryInterface, addRef and
// release per class. The host library has its own (hosting/ref_counted.h); the two sides
// share no code.

#include "vst3/base.h"

#include <atomic>
#include <tuple>

namespace Vexa {

/// Base of a heap-allocated module object implementing `Interfaces...` (each derived from
/// FUnknown). The count starts at 1; the last release destroys the object.
///
/// queryInterface answers FUnknown with the first interface, each listed interface by its
/// own id, and whatever ExtraInterface adds (base interfaces shared by two listed ones, for
/// example); null `obj` is kInvalidArgument, anything else kNoInterface with `*obj` null.
///
/// Hooks: ExtraInterface for more ids; ReleaseOne for a release that must do more than drop
/// the count (the factory drops it under its lock).
template <typename... Interfaces>
class ModuleObject : public Interfaces...
{
public:
  ModuleObject() = default;
  ModuleObject(const ModuleObject&) = delete;
  ModuleObject& operator=(const ModuleObject&) = delete;

  vst3::tresult ABI_CALL queryInterface(const char* id, void** obj) override
  {
    if (obj == nullptr) {
      return vst3::kInvalidArgument;
    }
    *obj = nullptr;
    if (id == nullptr) {
      return vst3::kNoInterface;
    }
    if (vst3::uid_equal(id, vst3::FUnknown::iid)) {
      *obj = static_cast<vst3::FUnknown*>(static_cast<First*>(this));
    } else {
      ((vst3::uid_equal(id, Interfaces::iid) ? (*obj = static_cast<Interfaces*>(this), true) : false) || ...);
    }
    if (*obj == nullptr) {
      *obj = ExtraInterface(id);
    }
    if (*obj == nullptr) {
      return vst3::kNoInterface;
    }
    addRef();
    return vst3::kResultOk;
  }

  vst3::uint32 ABI_CALL addRef() override { return count.fetch_add(1, std::memory_order_relaxed) + 1; }
  vst3::uint32 ABI_CALL release() override { return ReleaseOne(); }

  /// addRef unless the count has already reached 0 (the object is being destroyed), for a
  /// list that hands out objects which may be going away. [any thread]
  bool TryAddRef() noexcept
  {
    vst3::uint32 seen = count.load(std::memory_order_relaxed);
    while (seen != 0) {
      if (count.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  }

protected:
  virtual ~ModuleObject() = default;

  /// The interface for an id none of the listed interfaces has, or null.
  virtual void* ExtraInterface(const char* /*id*/) noexcept { return nullptr; }

  /// Drops one reference and destroys the object with the last; returns the references
  /// left. An override drops the count with DropOne and destroys the object itself.
  virtual vst3::uint32 ReleaseOne()
  {
    const vst3::uint32 left = DropOne();
    if (left == 0) {
      delete this;
    }
    return left;
  }

  /// Drops one reference without destroying anything; returns the references left.
  vst3::uint32 DropOne() noexcept { return count.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

  std::atomic<vst3::uint32> count{1};
};

}  // namespace Vexa
