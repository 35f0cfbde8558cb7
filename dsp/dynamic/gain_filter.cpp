#include "dsp/dynamic/gain_filter.h"

#include "dsp/core/vector_passes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <thread>

namespace Vexa {

template <typename DataType>
GainFilter<DataType>::GainFilter(std::int32_t channels, std::uint64_t table_size, std::uint64_t table_resolution)
  : TypedBaseFilter<DataType>(channels, channels),
    table_size(table_size),
    table_resolution(table_resolution),
    gain_table(static_cast<DataType*>(std::calloc(static_cast<std::size_t>(table_size), sizeof(DataType))))
{
  if (!gain_table) {
    throw std::bad_alloc();
  }
  table_in_use.store(gain_table.get(), std::memory_order_relaxed);
}

template <typename DataType>
GainFilter<DataType>::~GainFilter()
{
  if (!rebuild_stopped && jobs_started.load() != 0) {
    // The derived part is gone while a job may still call its compute_gain.
    std::fputs("GainFilter: a curve class must call stop_rebuild_thread() first in its destructor\n", stderr);
    std::abort();
  }
  stop_rebuild_thread();
}

template <typename DataType>
void GainFilter<DataType>::stop_rebuild_thread()
{
  rebuild_client.leave();
  rebuild_stopped = true;
}

namespace {

std::atomic<std::int64_t (*)()> test_rebuild_delay{nullptr};

}  // namespace

template <typename DataType>
void GainFilter<DataType>::set_rebuild_delay_for_testing(RebuildDelay delay) noexcept
{
  test_rebuild_delay.store(delay);
}

template <typename DataType>
void GainFilter<DataType>::run_rebuild_job()
{
  if (const RebuildDelay delay = test_rebuild_delay.load()) {
    std::this_thread::sleep_for(std::chrono::microseconds(delay()));
  }
  recompute_gain_table();
  {
    std::lock_guard<std::mutex> lock(finished_mutex);
    jobs_finished.fetch_add(1);
  }
  finished_changed.notify_all();
}

template <typename DataType>
void GainFilter<DataType>::wait_for_rebuild(bool run_here)
{
  for (;;) {
    const std::uint64_t finished = jobs_finished.load();
    if (finished != jobs_started.load()) {
      // A job no pool thread has started on yet runs here rather than after one is scheduled.
      if (run_here && rebuild_client.run_here()) {
        continue;
      }
      std::unique_lock<std::mutex> lock(finished_mutex);
      finished_changed.wait(lock, [&] { return jobs_finished.load() != finished; });
      continue;
    }
    if (!restart_requested.load()) {
      handover_pending = false;
      return;
    }
    begin_rebuild_job();
  }
}

template <typename DataType>
void GainFilter<DataType>::begin_rebuild_job()
{
  rebuilding.exchange(true);
  jobs_started.fetch_add(1);
  rebuild_client.request();
}

template <typename DataType>
void GainFilter<DataType>::set_threshold(DataType t)
{
  if (!(t > 0)) {
    throw std::out_of_range("Threshold factor must be strictly positive value");
  }
  inverse_threshold = 1 / t;
}

template <typename DataType>
void GainFilter<DataType>::set_ratio(DataType r)
{
  if (!(r > 0)) {
    throw std::out_of_range("Ratio factor must be higher than 0");
  }
  ratio.store(r, std::memory_order_relaxed);
  start_table_rebuild();
}

template <typename DataType>
void GainFilter<DataType>::start_table_rebuild()
{
  handover_pending = true;
  frames_since_change = 0;
  if (rebuilding.load()) {
    restart_requested.exchange(true);
    // Still set: the job either sees the request or finishes without it and leaves it
    // pending for the next block or setter. Cleared meanwhile: no job runs, start one.
    if (rebuilding.load()) {
      return;
    }
  }
  begin_rebuild_job();
}

template <typename DataType>
DataType GainFilter<DataType>::get_table_entry(std::uint64_t j) const noexcept
{
  DataType* table = table_in_use.load(std::memory_order_relaxed);
  return std::atomic_ref<DataType>(table[static_cast<std::size_t>(j)]).load(std::memory_order_relaxed);
}

template <typename DataType>
void GainFilter<DataType>::recompute_gain_table()
{
  fill_table([this] { return [this](DataType x) { return compute_gain(x); }; });
}

template <typename DataType>
void GainFilter<DataType>::compute_gains(const DataType* levels, DataType inverse, DataType* gains,
                                         std::int64_t n) const
{
  for (std::int64_t i = 0; i < n; ++i) {
    gains[i] = compute_gain(inverse * levels[i]);
  }
}

template <typename DataType>
bool GainFilter<DataType>::block_reads_table()
{
  if (!handover_pending) {
    return true;  // no change since the table was last read: it is finished
  }
  if (handover_frames != kHandOverWhenReady && frames_since_change >= handover_frames) {
    // The hand-over block: the table for the current settings, waited for if need be.
    if (rebuilding.load() || restart_requested.load()) {
      ++waits_at_handover;
    }
    wait_for_rebuild(false);  // the pool runs the job: a fill here could allocate
    return true;
  }
  if (!rebuilding.load()) {
    if (restart_requested.load()) {
      // A setting landed as the last job was finishing: rebuild again, and meanwhile
      // compute this block directly.
      begin_rebuild_job();
    } else if (handover_frames == kHandOverWhenReady) {
      handover_pending = false;  // finished, and this rule uses it at once
      return true;
    }
  }
  return false;
}

template <typename DataType>
void GainFilter<DataType>::compute_block(std::int64_t n)
{
  const DataType inverse = inverse_threshold;
  const bool direct = !block_reads_table();
  if (handover_pending) {
    frames_since_change += n;
  }
  if (direct) {
    // Direct path: the table is being rebuilt, or its hand-over is still ahead.
    for (std::int32_t c = 0; c < this->output_port_count; ++c) {
      compute_gains(this->input_buffers[static_cast<std::size_t>(c)], inverse,
                    this->output_buffers[static_cast<std::size_t>(c)], n);
    }
    return;
  }
  const DataType r = static_cast<DataType>(table_resolution);
  const std::uint64_t size = table_size;
  const DataType end = static_cast<DataType>(size);
  const DataType last_index = static_cast<DataType>(size - 1);
  DataType* table = table_in_use.load(std::memory_order_relaxed);
  for (std::int32_t c = 0; c < this->output_port_count; ++c) {
    const DataType* in = this->input_buffers[static_cast<std::size_t>(c)];
    DataType* out = this->output_buffers[static_cast<std::size_t>(c)];
    // In stretches: first the entries' indices, a loop without branches or loads that runs
    // in vector registers, then the loads, which no longer wait on the arithmetic. The
    // entry is the normalised power's index truncated toward zero. Inside (-1, size) that
    // is entry trunc(v); at or below -1, at or above the table's end and for NaN it is the
    // last entry (size is below 2^31).
    const passes::Passes& pass = passes::chosen();
    constexpr std::int64_t kStretch = 256;
    std::int32_t entry[kStretch];
    for (std::int64_t at = 0; at < n; at += kStretch) {
      const std::int64_t count = n - at < kStretch ? n - at : kStretch;
      pass.table_entries(entry, in + at, inverse, r, end, last_index, count);
      pass.table_loads(out + at, table, entry, count);
    }
  }
}

template class GainFilter<double>;

}  // namespace Vexa
