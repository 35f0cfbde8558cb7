#pragma once
// The per-instance lock of a plug-in object. Held by the processing call for a whole
// block, by the state calls, by editor edits and by preset loads; the plug-in's hooks
// take it again themselves, which is why it is re-entrant.

#include <mutex>

namespace Vexa {

class PluginLock
{
public:
  PluginLock() = default;
  PluginLock(const PluginLock&) = delete;
  PluginLock& operator=(const PluginLock&) = delete;

  // BasicLockable / Lockable, so std::lock_guard and std::unique_lock work as well.
  void lock() { mutex.lock(); }
  void unlock() { mutex.unlock(); }
  bool try_lock() { return mutex.try_lock(); }

private:
  std::recursive_mutex mutex;
};

/// Holds a PluginLock for the guard's scope; releases it on every way out, exceptions included.
class PluginLockGuard
{
public:
  explicit PluginLockGuard(PluginLock& lock) : held(lock) { held.lock(); }
  ~PluginLockGuard() { held.unlock(); }
  PluginLockGuard(const PluginLockGuard&) = delete;
  PluginLockGuard& operator=(const PluginLockGuard&) = delete;

private:
  PluginLock& held;
};

}  // namespace Vexa
