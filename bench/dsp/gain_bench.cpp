// The expander curve: one evaluation, and one full rebuild of the plug-in's table on the
// calling thread.

#include "bench/dsp/bench_setup.h"
#include "dsp/dynamic/gain_max_tintrel_filter.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

void TableRebuild(benchmark::State& state)
{
  GainMaxTintrelFilter<double> f(1, ExpanderChain::kTableSize, ExpanderChain::kTableResolution);
  configure(f, static_cast<double>(state.range(0)) / 100);
  for (auto _ : state) {
    f.recompute_gain_table();
    benchmark::DoNotOptimize(f.get_table_entry(1024));
  }
}
BENCHMARK(TableRebuild)->Arg(0)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
