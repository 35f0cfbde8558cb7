// How long the gain tables take to come back after a curve change, and whether the fixed
// hand-over from the exact curve to the table ever waits for one, with 1 and 64 plug-in
// objects changing at once (48 kHz, 512-frame blocks, real-time process mode). Run it
// also on two cores (taskset -c 0,1): the hand-over time is chosen from these figures.
//
// rebuild_at_once/N/S: N objects get a Slope change at once (S = 1: each a value of its
// own, so every table is computed; S = 0: all the same value, so one is computed and the
// others take it from the store of filled tables); no audio runs. Values are never
// repeated, so no table kept from an earlier change serves them. Counters:
// last_ms, the time until the last table is finished (mean over the changes),
// worst_last_ms (the slowest change seen) and each_ms, one table's time (mean).
//
// handover_waits/N: one audio thread at normal priority plays the N objects on the block
// clock (it sleeps until the next block is due, as an audio callback is called); each
// iteration gives every object a Slope change of its own in the same block and plays on
// past the hand-over. Counters: changes, waits (hand-over blocks that found their table
// unfinished; the target is 0), worst_round_ms (the slowest round of N blocks) and
// block_period_ms.

#include "plugin/parameter_table.h"
#include "plugin/vexa_tintrel.h"
#include "tests/support/signals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kRate = 48000;
constexpr int kBlock = 512;

const std::vector<double>& Input()
{
  static const std::vector<double> input =
      Vexa::test::tone_bursts(kRate, 2, {-6, -24, -36, -12, -45, -30, -18}, 0.3, 0.2, -55).samples;
  return input;
}

// N plug-in objects set up for real-time processing at 48 kHz, tables finished.
class Objects
{
public:
  explicit Objects(int n)
  {
    for (int i = 0; i < n; ++i) {
      auto plug = std::make_unique<Vexa::VexaTintrel>();
      plug->RecallPreset(0);
      plug->SetSampleRate(kRate);
      plug->SetBlockSize(kBlock);
      plug->SetProcessMode(Vexa::ProcessMode::Realtime);
      plug->PrepareForPlayback();
      plug->GetParam(Vexa::kThreshold)->value = -30;
      plug->ParameterChanged(Vexa::kThreshold);
      plug->GetGainExpanderFilter().wait_for_rebuild();
      plugs.push_back(std::move(plug));
    }
    out.resize(kBlock);
  }

  // A Slope change for every object, each its own value when `distinct`: values never
  // used before in the process, so no table kept from an earlier fill serves them.
  void ChangeSlope(bool distinct)
  {
    for (std::size_t i = 0; i < plugs.size(); ++i) {
      auto& p = *plugs[i];
      p.GetParam(Vexa::kSlope)->value = 2 + 1e-6 * static_cast<double>(fresh);
      p.ParameterChanged(Vexa::kSlope);
      fresh += distinct ? 1 : 0;
    }
    fresh += distinct ? 0 : 1;
  }

  // One block for every object.
  void Round()
  {
    double* in = const_cast<double*>(Input().data()) + next * kBlock;
    next = (next + 1) % (Input().size() / kBlock);
    double* o = out.data();
    for (auto& p : plugs) {
      p->ProcessBlock(&in, &o, kBlock);
      benchmark::DoNotOptimize(out.data());
    }
  }

  std::uint64_t Waits() const
  {
    std::uint64_t w = 0;
    for (const auto& p : plugs) {
      w += p->GetGainExpanderFilter().handover_waits();
    }
    return w;
  }

  std::vector<std::unique_ptr<Vexa::VexaTintrel>> plugs;

private:
  std::vector<double> out;
  std::size_t next = 0;
  static inline std::uint64_t fresh = 1;
};

void rebuild_at_once(benchmark::State& state)
{
  const auto n = static_cast<int>(state.range(0));
  const bool distinct = state.range(1) != 0;
  Objects objects(n);
  std::vector<double> finished(static_cast<std::size_t>(n));
  double last = 0, worst = 0, each = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    objects.ChangeSlope(distinct);
    std::fill(finished.begin(), finished.end(), -1.0);
    for (int left = n; left > 0;) {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      const double now = Ms(Clock::now() - start).count();
      for (int i = 0; i < n; ++i) {
        auto& f = finished[static_cast<std::size_t>(i)];
        if (f < 0 && !objects.plugs[static_cast<std::size_t>(i)]->GetGainExpanderFilter().is_rebuilding()) {
          f = now;
          --left;
        }
      }
    }
    const double l = *std::max_element(finished.begin(), finished.end());
    state.SetIterationTime(l / 1000);
    last += l;
    worst = std::max(worst, l);
    for (double f : finished) {
      each += f / n;
    }
  }
  const auto changes = static_cast<double>(state.iterations());
  state.counters["last_ms"] = last / changes;
  state.counters["worst_last_ms"] = worst;
  state.counters["each_ms"] = each / changes;
}

void handover_waits(benchmark::State& state)
{
  const auto n = static_cast<int>(state.range(0));
  Objects objects(n);
  const std::int64_t handover = objects.plugs.front()->GetHandOverFrames();
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(kBlock) / kRate));
  // Blocks per change: past the hand-over, plus a few on the table.
  const std::int64_t blocks = handover / kBlock + 4;
  const std::uint64_t waitsBefore = objects.Waits();
  double worst = 0;
  std::int64_t changes = 0;
  for (auto _ : state) {
    objects.ChangeSlope(true);
    changes += n;
    Clock::time_point due = Clock::now();
    for (std::int64_t b = 0; b < blocks; ++b) {
      const auto start = Clock::now();
      objects.Round();
      worst = std::max(worst, Ms(Clock::now() - start).count());
      due += period;
      std::this_thread::sleep_until(due);
    }
  }
  state.counters["changes"] = static_cast<double>(changes);
  state.counters["waits"] = static_cast<double>(objects.Waits() - waitsBefore);
  state.counters["worst_round_ms"] = worst;
  state.counters["block_period_ms"] = Ms(period).count();
  state.counters["handover_ms"] = 1000.0 * static_cast<double>(handover) / kRate;
}

BENCHMARK(rebuild_at_once)
    ->Args({1, 1})
    ->Args({64, 0})
    ->Args({64, 1})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// 16 rounds of 64 changes: 1024 changes.
BENCHMARK(handover_waits)->Arg(1)->Arg(64)->Iterations(16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
