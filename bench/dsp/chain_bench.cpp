// The wired chain against the same math as one fused loop, the direct path while the
// table is rebuilt, and silence with and without flushing subnormal numbers.

#include "bench/dsp/bench_setup.h"
#include "dsp/core/flush_denormals.h"
#include "tests/support/fused_expander.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Vexa::bench::kRate;
using Vexa::test::ExpanderChain;

// Per-sample counters: time per sample (shown with an SI prefix, e.g. 7.8ns) and the
// realtime factor (audio seconds per second of work, shown as a rate, e.g. 2.9k/s).
void count_samples(benchmark::State& state, std::size_t samples)
{
  const auto n = static_cast<double>(samples);
  state.counters["per_sample"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["x_realtime"] = benchmark::Counter(n / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void process_in_blocks(ExpanderChain& chain, const double* in, double* out, std::size_t frames, std::size_t block)
{
  for (std::size_t at = 0; at < frames; at += block) {
    chain.process(in + at, out + at, static_cast<std::int64_t>(std::min(block, frames - at)));
  }
}

// 10 s of bursts through `process` on the sink, in blocks of state.range(0) frames.
void ChainBlocks(benchmark::State& state)
{
  const auto& input = Vexa::bench::ten_seconds_of_bursts();
  ExpanderChain chain(kRate, Vexa::bench::settings());
  chain.wait();
  std::vector<double> output(input.size());
  const auto block = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    process_in_blocks(chain, input.data(), output.data(), input.size(), block);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  count_samples(state, input.size());
}
BENCHMARK(ChainBlocks)->Arg(64)->Arg(512)->Arg(4096)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor: the chain's per-sample math as one loop over the same table.
void FusedLoop(benchmark::State& state)
{
  const auto& input = Vexa::bench::ten_seconds_of_bursts();
  Vexa::test::FusedExpander fused(kRate, Vexa::bench::settings());
  std::vector<double> output(input.size());
  for (auto _ : state) {
    fused.process(input.data(), output.data(), input.size());
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  count_samples(state, input.size());
}
BENCHMARK(FusedLoop)->UseRealTime()->Unit(benchmark::kMillisecond);

// A curve setter before every block keeps a rebuild running, so every block computes the
// curve per sample. "direct" is the fraction of blocks seen to end with the job running.
void ChainDuringRebuild(benchmark::State& state)
{
  const auto& input = Vexa::bench::ten_seconds_of_bursts();
  ExpanderChain chain(kRate, Vexa::bench::settings());
  chain.wait();
  std::vector<double> output(input.size());
  double blocks = 0, direct = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < input.size(); at += 512) {
      chain.gain.set_color(0);
      chain.process(input.data() + at, output.data() + at,
                    static_cast<std::int64_t>(std::min<std::size_t>(512, input.size() - at)));
      blocks += 1;
      direct += chain.gain.is_rebuilding() ? 1 : 0;
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  chain.wait();
  count_samples(state, input.size());
  state.counters["direct"] = direct / blocks;
}
BENCHMARK(ChainDuringRebuild)->UseRealTime()->Unit(benchmark::kMillisecond);

// 1 s of bursts (not timed), then 20 s of digital silence (timed): the followers decay
// into subnormal numbers unless they are flushed. Arg 1: with ScopedFlushDenormals.
void ChainSilence(benchmark::State& state)
{
  const bool flush = state.range(0) != 0;
  const auto& signal = Vexa::bench::one_second_of_bursts();
  const std::vector<double> silence(static_cast<std::size_t>(20 * kRate), 0.0);
  ExpanderChain chain(kRate, Vexa::bench::settings());
  chain.wait();
  std::vector<double> output(silence.size());
  for (auto _ : state) {
    state.PauseTiming();
    chain.prepare(kRate);  // detectors from silence, as after a host reset
    {
      // The guard covers the signal too, so both runs enter the silence alike.
      auto run = [&](const std::vector<double>& in) {
        process_in_blocks(chain, in.data(), output.data(), in.size(), 512);
      };
      if (flush) {
        Vexa::ScopedFlushDenormals guard;
        run(signal);
        state.ResumeTiming();
        run(silence);
      } else {
        run(signal);
        state.ResumeTiming();
        run(silence);
      }
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  count_samples(state, silence.size());
  state.counters["level_after"] = chain.attack_release.get_output_buffer(0)[0];  // subnormal or 0
}
BENCHMARK(ChainSilence)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
