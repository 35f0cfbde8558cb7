#pragma once
// A gain computer with a curve that is easy to read back, for tests of the table, the
// index rules and the background rebuild.

#include "dsp/dynamic/gain_filter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Vexa::test {

/// compute_gain(x) = x * ratio, so entry j of the table is j / resolution * ratio and an
/// output of the table path names the entry it came from.
///
/// Observes the rebuild job (every fill but the constructor's, on a pool thread or on the
/// thread that waits for it): counts its jobs, the jobs that have returned, and its passes
/// (each pass starts at entry 0), and can hold the job just before it computes a chosen
/// entry, until released. Blocks calling compute_gain (the direct path) are never held.
class ProbeGainFilter final : public GainFilter<double>
{
public:
  ProbeGainFilter(std::int32_t channels, std::uint64_t table_size, std::uint64_t table_resolution)
    : GainFilter<double>(channels, table_size, table_resolution)
  {
    constructing = true;
    recompute_gain_table();
    constructing = false;
  }
  ~ProbeGainFilter() override
  {
    release();
    stop_rebuild_thread();
  }

  void recompute_gain_table() override
  {
    const bool job = !constructing;
    if (job) {
      jobs.fetch_add(1);
    }
    in_job = job;
    GainFilter<double>::recompute_gain_table();
    in_job = false;
    if (job) {
      jobs_done.fetch_add(1);
    }
  }

  double compute_gain(double x) const override
  {
    if (in_job) {
      if (x == 0) {
        passes.fetch_add(1);
      }
      std::unique_lock<std::mutex> lock(gate_mutex);
      if (holding && x == static_cast<double>(hold_entry) / static_cast<double>(table_resolution)) {
        held = true;
        gate_changed.notify_all();
        gate_changed.wait(lock, [this] { return !holding; });
        held = false;
      }
    }
    return x * ratio.load();
  }

  /// From now on the job stops before computing `entry`, until release().
  void hold_at(std::uint64_t entry)
  {
    std::lock_guard<std::mutex> lock(gate_mutex);
    hold_entry = entry;
    holding = true;
  }
  /// Waits until the job stands at the held entry.
  void wait_until_held()
  {
    std::unique_lock<std::mutex> lock(gate_mutex);
    gate_changed.wait(lock, [this] { return held; });
  }
  void release()
  {
    std::lock_guard<std::mutex> lock(gate_mutex);
    holding = false;
    gate_changed.notify_all();
  }

  std::atomic<int> jobs{0};       // started on the rebuild thread
  std::atomic<int> jobs_done{0};  // returned from their last pass
  mutable std::atomic<int> passes{0};

private:
  bool constructing = false;
  static inline thread_local bool in_job = false;  // this thread fills a table in a job
  mutable std::mutex gate_mutex;
  mutable std::condition_variable gate_changed;
  std::uint64_t hold_entry = 0;
  bool holding = false;
  mutable bool held = false;
};

}  // namespace Vexa::test
