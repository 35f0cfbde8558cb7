// The expander curve: one evaluation, and one full rebuild of the plug-in's table for a
// curve the process has not filled before.

#include "bench/dsp/bench_setup.h"
#include "dsp/dynamic/gain_max_tintrel_filter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Vexa::GainMaxTintrelFilter;
using Vexa::test::ExpanderChain;

// Arg: colour in hundredths (quality 0.01).
void configure(GainMaxTintrelFilter<double>& f, double color)
{
  f.set_ratio(2);
  f.set_softness(1);
  f.set_max_reduction(-60);
  f.set_color(color);
  f.set_quality(0.01);
  f.wait_for_rebuild();
}

void ComputeGain(benchmark::State& state)
{
  GainMaxTintrelFilter<double> f(1, 16, 4);
  configure(f, static_cast<double>(state.range(0)) / 100);
  std::vector<double> x(1024);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = std::pow(10.0, -4 + 6.0 * static_cast<double>(i) / x.size());  // -40 ... +20 dB
  }
  for (auto _ : state) {
    double sum = 0;
    for (const double v : x) {
      sum += f.compute_gain(v);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_call"] = benchmark::Counter(
      static_cast<double>(x.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ComputeGain)->Arg(0)->Arg(50)->UseRealTime();

// The direct path for one 512-frame block of detector levels from the benchmark's bursts,
// as ns per sample. Arg 0: compute_gain for each sample, as blocks did before the batched
// path; arg 1: compute_gains, the path blocks take now. Both give the same bits.
void DirectPath(benchmark::State& state)
{
  ExpanderChain chain(Vexa::bench::kRate, Vexa::bench::settings());
  chain.gain.set_color(0.5);
  chain.wait();
  const auto& input = Vexa::bench::one_second_of_bursts();
  std::vector<double> out(input.size());
  chain.process(input.data(), out.data(), static_cast<std::int64_t>(input.size()));
  const double* detector = chain.attack_release.get_output_buffer(0);
  const std::vector<double> levels(detector + 20000, detector + 20512);
  const double inverse = 1 / chain.gain.get_threshold();
  std::vector<double> gains(levels.size());
  const bool batched = state.range(0) != 0;
  for (auto _ : state) {
    if (batched) {
      chain.gain.compute_gains(levels.data(), inverse, gains.data(), static_cast<std::int64_t>(levels.size()));
    } else {
      for (std::size_t i = 0; i < levels.size(); ++i) {
        gains[i] = chain.gain.compute_gain(inverse * levels[i]);
      }
    }
    benchmark::DoNotOptimize(gains.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_sample"] = benchmark::Counter(
      static_cast<double>(levels.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(DirectPath)->Arg(0)->Arg(1)->UseRealTime();

void TableRebuild(benchmark::State& state)
{
  GainMaxTintrelFilter<double> f(1, ExpanderChain::kTableSize, ExpanderChain::kTableResolution);
  configure(f, static_cast<double>(state.range(0)) / 100);
  // Every rebuild for a curve not filled before (the softness a little above the last one),
  // so it is computed and kept rather than read from the store of filled tables: from the
  // setter until the table is back, filled on a pool thread or, when none has taken the
  // job yet, on this one.
  double softness = f.get_softness();
  for (auto _ : state) {
    softness = std::nextafter(softness, 2.0);
    f.set_softness(softness);
    f.wait_for_rebuild(true);
    benchmark::DoNotOptimize(f.get_table_entry(1024));
  }
}
BENCHMARK(TableRebuild)->Arg(0)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
