#pragma once
// Gain computer base: detector level (a power) -> gain (a linear amplitude factor),
// looked up in a table that a background thread rebuilds when the curve changes.

#include "dsp/core/typed_base_filter.h"
#include "dsp/dynamic/rebuild_pool.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <type_traits>

namespace Vexa {

/// Input c is a power level; output c is the gain `compute_gain(level / threshold)`.
///
/// The table holds compute_gain(j / table_resolution) for j = 0 ... table_size - 1. Each
/// sample takes the entry at the truncated index of (level / threshold) * resolution;
/// below 0 (but above -1 / resolution) that is entry 0, above the table (or negative, or
/// NaN) the last entry. No interpolation.
///
/// A setter that changes the curve marks the table as rebuilding and asks the shared
/// rebuild pool (rebuild_pool.h: a few threads below normal priority) for a job; blocks
/// that start while `rebuilding` is set compute every sample with `compute_gain`
/// directly, so the audio path never reads a half-built table (and, under the default
/// hand-over rule below, never waits). A setter
/// during a rebuild makes the job start over, so the finished table always reflects the
/// last settings.
///
/// The hand-off, as one list. "Owner" is the thread that runs setters and blocks (one at
/// a time, under the plug-in's lock); "job" is the pool thread running this table's job.
///   rebuilding         owner sets it (begin_rebuild_job) before asking for a job; the
///                      job clears it as its last act (fill_table). While set, blocks
///                      take the direct path and the job alone writes the table; while
///                      clear, nothing writes the table and blocks read it.
///   restart_requested  owner sets it (start_table_rebuild) when a setting changes while
///                      `rebuilding` is set; the job clears it when it starts a new pass.
///                      Left set after the job has finished, the owner's next block or
///                      setter starts another job (compute_block, wait_for_rebuild).
///   jobs_started       owner counts up in begin_rebuild_job, before the request.
///   jobs_finished      the job counts up after each finished rebuild (under
///                      finished_mutex) and wakes wait_for_rebuild (finished_changed),
///                      which waits until it equals jobs_started.
///   the request        owner: rebuild_client.request() (an atomic flag and at most one
///                      semaphore release in the pool, waking one thread; no lock, no
///                      allocation); a pool thread runs run_rebuild_job once per request,
///                      or the thread in wait_for_rebuild(true) when none has taken it.
///   table_in_use       the job points it at its own table or a kept one before it clears
///                      `rebuilding`; blocks read it after reading `rebuilding` clear.
///
/// When blocks go back to the table after a curve change (set_handover):
///   kHandOverWhenReady  (the default) the first block that starts after the job has
///                       finished. Never waits, but where the table takes over depends on
///                       how fast the job ran.
///   H >= 0 frames       a fixed hand-over: every block that starts less than H frames after
///                       the last curve change takes the direct path, the first block that
///                       starts at or after it reads the table for the current settings. A
///                       change before the hand-over moves it; a table finished early is
///                       not used early; a table not finished at the hand-over block is
///                       waited for there (counted: handover_waits). The output then
///                       depends only on the input, the changes and the block boundaries.
///                       H = 0: every block reads the table, waiting for any rebuild.
/// Frames are counted by the blocks themselves (a block's frame count), from the change on.
///
/// Destruction: a running job calls the most derived class's compute_gain, so a curve
/// class calls stop_rebuild_thread() first thing in its own destructor. The base checks
/// that it did: a curve destroyed after a rebuild was asked for without having stopped
/// it ends the process with a message, in every test that destroys one, rather than
/// racing now and then.
///
/// Threads: setters and `compute_block` run on one thread at a time (the plug-in's lock);
/// `compute_gain` also runs on a pool thread and must only read settings.
template <typename DataType>
class GainFilter : public TypedBaseFilter<DataType>, private RebuildJob
{
public:
  /// `table_size` in 1 ... 2^31 - 1 entries, `table_resolution` >= 1 entries per unit of
  /// normalised power. The table starts as zeros: the derived constructor fills it.
  GainFilter(std::int32_t channels, std::uint64_t table_size, std::uint64_t table_resolution);
  ~GainFilter() override;

  /// Threshold as a linear power (> 0, else std::out_of_range "Threshold factor must be
  /// strictly positive value"); stores its reciprocal. Does not touch the table.
  void set_threshold(DataType t);
  DataType get_threshold() const noexcept { return 1 / inverse_threshold; }
  /// The stored reciprocal, which blocks multiply the level by.
  DataType get_inverse_threshold() const noexcept { return inverse_threshold; }
  /// Expansion ratio (> 0, else std::out_of_range "Ratio factor must be higher than 0");
  /// rebuilds the table.
  void set_ratio(DataType r);
  DataType get_ratio() const noexcept { return ratio.load(std::memory_order_relaxed); }

  /// Called by every curve setter after storing its value.
  void start_table_rebuild();
  /// True while a rebuild is pending or running (blocks then take the direct path).
  bool is_rebuilding() const noexcept { return rebuilding.load() || restart_requested.load(); }
  /// Blocks until the table reflects every setting made so far (a request that a job
  /// finished without seeing is started here); the next block reads it, whatever the
  /// hand-over. Call it from the thread that runs the setters; the audio thread waits only
  /// through a fixed hand-over. With `run_here`, a job that no pool thread has started on
  /// runs on the calling thread instead of waiting for a pool thread below normal priority
  /// to be scheduled (it may allocate: never on an audio thread).
  void wait_for_rebuild(bool run_here = false);

  /// set_handover's value for the hand-over as soon as the table is ready.
  static constexpr std::int64_t kHandOverWhenReady = -1;
  /// When blocks go back to the table after a curve change: kHandOverWhenReady, or a
  /// fixed hand-over `frames` (>= 0) after the last change (see the class comment). Takes
  /// effect from the next block, also for a change already made. Owner thread only.
  void set_handover(std::int64_t frames) noexcept { handover_frames = frames < 0 ? kHandOverWhenReady : frames; }
  std::int64_t get_handover() const noexcept { return handover_frames; }
  /// True from a curve change until the first block that reads the table again.
  bool is_handover_pending() const noexcept { return handover_pending; }
  /// Hand-over blocks that found their table unfinished and waited for it.
  std::uint64_t handover_waits() const noexcept { return waits_at_handover; }

  /// Test hook: every rebuild job, in every gain computer of the process, first sleeps for
  /// what `delay` returns (called on the thread that runs the job); null (the default) for
  /// none.
  using RebuildDelay = std::int64_t (*)();  // microseconds
  static void set_rebuild_delay_for_testing(RebuildDelay delay) noexcept;

  std::uint64_t get_table_size() const noexcept { return table_size; }
  std::uint64_t get_table_resolution() const noexcept { return table_resolution; }
  /// Entry j of the table (j < table_size); meaningful while no rebuild runs.
  DataType get_table_entry(std::uint64_t j) const noexcept;

  /// Fills the table on the calling thread (the derived constructor, and the rebuild job).
  virtual void recompute_gain_table();
  /// Gain for a threshold-normalised power x (0 at silence, 1 at the threshold).
  virtual DataType compute_gain(DataType x) const = 0;
  /// The direct path of one block: gains[i] = compute_gain(inverse * levels[i]) for
  /// i = 0 ... n - 1, bit for bit. A derived curve may override it to compute the points
  /// faster, never differently.
  virtual void compute_gains(const DataType* levels, DataType inverse, DataType* gains, std::int64_t n) const;

protected:
  void compute_block(std::int64_t n) override;

  /// Runs a rebuild: `begin_pass()` is called at the start of each pass (after a restart
  /// too) and returns the function that gives entry j's gain for normalised power x, so a
  /// derived curve can compute its terms that do not depend on x once per pass. When that
  /// function also offers `batch` (of `kBatch` points), entries are computed in batches.
  /// When it offers `kept()` (the table kept for the pass's settings, or null) and
  /// `keep(table)`, a pass takes a kept table to read instead of computing one, and a
  /// computed one is kept. Ends with the table handed back to the audio path.
  template <typename BeginPass>
  void fill_table(BeginPass begin_pass);

  /// Leaves the rebuild pool: a job no pool thread has started is dropped, a running one
  /// is waited for. The most derived destructor must call it first, because a running job
  /// calls that class's compute_gain (checked by ~GainFilter, see the class comment).
  void stop_rebuild_thread();

  DataType inverse_threshold = 1;
  std::atomic<DataType> ratio{1};  // read by the rebuild job
  const std::uint64_t table_size;
  const std::uint64_t table_resolution;
  /// The filter's own table: written by fills (the constructor's, the rebuild job's).
  /// Zeros from calloc, whose pages the system provides only when a fill first writes
  /// them, so a filter that reads kept tables alone never touches its own.
  struct FreeTable
  {
    void operator()(DataType* table) const noexcept { std::free(table); }
  };
  std::unique_ptr<DataType[], FreeTable> gain_table;
  /// A kept table of the store that the filter reads instead (shared_gain_tables.h), or
  /// null. Written only by fills, like the own table.
  std::shared_ptr<const DataType[]> shared_table;
  /// The table blocks read: the own table or the kept one. Written by fills while
  /// `rebuilding` is set (or in the constructor), read by blocks after reading it clear.
  std::atomic<DataType*> table_in_use{nullptr};
  std::atomic<bool> rebuilding{false};
  std::atomic<bool> restart_requested{false};

private:
  /// The pool thread's job: one rebuild, then the count that wait_for_rebuild watches.
  void run_rebuild_job() override;
  /// Marks the table as rebuilding and wakes the job. Only the thread that runs setters and
  /// blocks (under the plug-in's lock) calls it, and only while `rebuilding` is clear.
  void begin_rebuild_job();
  /// Whether this block reads the table (else it takes the direct path), by the hand-over
  /// rule; waits at a fixed hand-over whose table is unfinished.
  bool block_reads_table();

  // The hand-over; owner thread only.
  std::int64_t handover_frames = kHandOverWhenReady;
  bool handover_pending = false;         // a curve change whose hand-over is still ahead
  std::int64_t frames_since_change = 0;  // counted while handover_pending
  std::uint64_t waits_at_handover = 0;

  std::atomic<std::uint64_t> jobs_started{0};
  std::atomic<std::uint64_t> jobs_finished{0};
  bool rebuild_stopped = false;  // stop_rebuild_thread ran; owner only
  // Wakes wait_for_rebuild when a job ends (not an atomic wait: on MinGW-w64 that can lose
  // the notification).
  std::mutex finished_mutex;
  std::condition_variable finished_changed;
  RebuildClient rebuild_client{*this};
};

template <typename DataType>
template <typename BeginPass>
void GainFilter<DataType>::fill_table(BeginPass begin_pass)
{
  const DataType r = static_cast<DataType>(table_resolution);
  // One pass per restart request: start again at entry 0 with the settings read anew.
  bool restarted;
  do {
    restarted = false;
    const auto gain_at = begin_pass();
    // A curve that keeps filled tables (`kept`, `keep`) reads the one kept for these
    // settings when there is one, and keeps what it fills otherwise.
    if constexpr (requires { gain_at.kept(); }) {
      if (std::shared_ptr<const DataType[]> kept = gain_at.kept()) {
        shared_table = std::move(kept);
        table_in_use.store(const_cast<DataType*>(shared_table.get()), std::memory_order_relaxed);
        if (restart_requested.load()) {
          restart_requested.exchange(false);
          restarted = true;
        }
        continue;
      }
    }
    const auto in_table = [this](std::int32_t i) {
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(i)) < table_size;
    };
    const auto store = [this](std::int32_t i, DataType g) {
      std::atomic_ref<DataType>(gain_table[static_cast<std::size_t>(i)]).store(g, std::memory_order_relaxed);
    };
    for (std::int32_t i = 0; in_table(i);) {
      if (restart_requested.load()) {
        restart_requested.exchange(false);
        restarted = true;
        break;
      }
      // A curve that computes several entries at once (`batch`) gets them that way.
      if constexpr (requires { gain_at.batch({}); }) {
        constexpr auto kBatch = static_cast<std::int32_t>(std::decay_t<decltype(gain_at)>::kBatch);
        if (in_table(i + kBatch - 1)) {
          std::array<DataType, kBatch> x;
          for (std::int32_t k = 0; k < kBatch; ++k) {
            x[static_cast<std::size_t>(k)] = static_cast<DataType>(i + k) / r;
          }
          const auto g = gain_at.batch(x);
          for (std::int32_t k = 0; k < kBatch; ++k) {
            store(i + k, g[static_cast<std::size_t>(k)]);
          }
          i += kBatch;
          continue;
        }
      }
      store(i, gain_at(static_cast<DataType>(i) / r));
      ++i;
    }
    table_in_use.store(gain_table.get(), std::memory_order_relaxed);
    shared_table.reset();
    if constexpr (requires { gain_at.keep(gain_table.get()); }) {
      if (!restarted) {
        gain_at.keep(gain_table.get());
      }
    }
  } while (restarted);
  // A request raised after our last look at it stays pending: the next setter or block,
  // which run under the plug-in's lock, sees it and starts another job. The table is
  // never written again once `rebuilding` is clear, so no block reads it half rewritten.
  rebuilding.exchange(false);
}

}  // namespace Vexa
