#pragma once
// A small pool of background threads shared by every gain table in the process: 64
// instances of a plug-in share a handful of threads instead of starting 64. The threads
// run below normal priority (rebuild_thread_priority.h), so they never compete with an
// audio thread.

#include <atomic>
#include <cstdint>
#include <memory>

namespace Vexa {

/// What a pool thread runs for a client: one whole job per request.
class RebuildJob
{
public:
  virtual void run_rebuild_job() = 0;

protected:
  ~RebuildJob() = default;
};

class RebuildPool;

/// One client's place in the shared pool. The first client in the process starts the
/// pool's threads; when the last one leaves, they stop.
///
/// A request runs the job once, on one pool thread, soon after (jobs run in the order they
/// were requested while every thread is busy). A request made while the job runs leads to
/// one more run after it; one client's job never runs on two threads at once.
class RebuildClient
{
public:
  explicit RebuildClient(RebuildJob& job);
  RebuildClient(const RebuildClient&) = delete;
  RebuildClient& operator=(const RebuildClient&) = delete;
  /// leave().
  ~RebuildClient();

  /// Asks for one run. Takes no lock, allocates nothing and never blocks (atomic stores and
  /// at most one semaphore release, which wakes one sleeping pool thread, and none while a
  /// pool thread is awake and will see the request: one that is searching, or one that
  /// lingers after the pool ran out of work), so the audio thread may call it. The
  /// caller makes at most one request before a pool thread has started on it (the
  /// table's `rebuilding` flag sees to that).
  void request() noexcept;

  /// Runs a request that no pool thread has started on here, on the calling thread, so a
  /// thread that must wait for the job (a host thread at normal priority) does not wait
  /// for a pool thread below normal priority to be scheduled. False when there was none
  /// (no request, or a pool thread has it). Never call it from the audio thread.
  bool run_here();

  /// Drops a request that no thread has started on, and waits for a run in progress.
  /// Afterwards the job never runs again. Call it before the job's object goes away.
  void leave();

  /// Threads in the shared pool.
  static int thread_count() noexcept;
  /// How long one pool thread stays awake after the pool ran out of work, looking for
  /// requests every millisecond: a request in that time wakes no thread. A wake costs the
  /// requesting thread the system's cross-core wake-up (10 to 20 us in a virtual machine),
  /// the lingering thread a millisecond timer while it lasts.
  static constexpr int kLingerMilliseconds = 500;
  /// How many times a pool thread has woken up to look for requests in this process, for
  /// tests and benchmarks that count the wakes a request costs.
  static std::uint64_t threads_woken() noexcept;

private:
  friend class RebuildPool;

  RebuildJob& job;
  std::shared_ptr<RebuildPool> pool;
  std::atomic<bool> requested{false};
  std::atomic<std::uint64_t> ticket{0};  // request order
  // Guarded by the pool's mutex.
  bool running = false;
  bool left = false;
};

}  // namespace Vexa
