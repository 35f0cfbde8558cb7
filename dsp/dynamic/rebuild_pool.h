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

  /// Asks for one run. Takes no lock and allocates nothing (atomic stores and a semaphore
  /// release), so the audio thread may call it. The caller makes at most one request
  /// before a pool thread has started on it (the table's `rebuilding` flag sees to that).
  void request() noexcept;

  /// Drops a request that no thread has started on, and waits for a run in progress.
  /// Afterwards the job never runs again. Call it before the job's object goes away.
  void leave();

  /// Threads in the shared pool.
  static int thread_count() noexcept;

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
