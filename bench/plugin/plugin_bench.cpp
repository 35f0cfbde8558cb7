// The plug-in object's ProcessBlock against the same filter chain wired by hand: the object
// should add nothing measurable around the chain.

#include "dsp/core/in_pointer_filter.h"
#include "dsp/core/out_pointer_filter.h"
#include "dsp/dynamic/attack_release_filter.h"
#include "dsp/dynamic/gain_max_tintrel_filter.h"
#include "dsp/dynamic/power_filter.h"
#include "dsp/tools/apply_gain_filter.h"
#include "dsp/tools/dry_wet_filter.h"
#include "dsp/tools/volume_filter.h"
#include "plugin/parameter_table.h"
#include "plugin/vexa_tintrel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

// 10 s of tone bursts alternating above and below a -30 dB threshold over a -55 dBFS floor.
std::vector<double> Signal()
{
  std::vector<double> v(static_cast<std::size_t>(kRate) * 10);
  std::mt19937 rng(1);
  std::normal_distribution<double> noise(0.0, 0.0018);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double burst = std::fmod(t, 0.5) < 0.25 ? (std::fmod(t, 1.0) < 0.5 ? 0.5 : 0.01) : 0.0;
    v[i] = burst * std::exp(-8 * std::fmod(t, 0.25)) * std::sin(2 * M_PI * 220 * t) + noise(rng);
  }
  return v;
}

const std::vector<double>& Input()
{
  static const std::vector<double> input = Signal();
  return input;
}

struct HandWiredChain
{
  Vexa::InPointerFilter<double> in{nullptr, 1, 0, false};
  Vexa::PowerFilter<double> power{1};
  Vexa::AttackReleaseFilter<double> attackRelease{1};
  Vexa::GainMaxTintrelFilter<double> gain{1, 0x40000, 1024};
  Vexa::ApplyGainFilter<double> apply{1};
  Vexa::VolumeFilter<double> volume{1};
  Vexa::DryWetFilter<double> dryWet{1};
  Vexa::OutPointerFilter<double> out{nullptr, 1, 0, false};

  HandWiredChain()
  {
    power.connect_input(0, in, 0);
    attackRelease.connect_input(0, power, 0);
    gain.connect_input(0, attackRelease, 0);
    apply.connect_input(0, gain, 0);
    apply.connect_input(1, in, 0);
    volume.connect_input(0, apply, 0);
    dryWet.connect_input(0, volume, 0);
    dryWet.connect_input(1, in, 0);
    out.connect_input(0, dryWet, 0);
    Vexa::BaseFilter* chain[] = {&in, &power, &attackRelease, &gain, &apply, &volume, &dryWet, &out};
    for (Vexa::BaseFilter* f : chain) {
      f->set_input_rate(kRate);
      f->set_output_rate(kRate);
    }
    const double factor = std::exp(-1000.0 / (10.0 * kRate));
    power.set_memory(factor);
    attackRelease.set_attack(factor);
    attackRelease.set_release(factor);
    gain.set_threshold(std::pow(10.0, -3.0));
    gain.set_ratio(2);
    gain.set_softness(1);
    gain.set_quality(0.01);
    gain.set_max_reduction(-60);
    gain.wait_for_rebuild();
  }
};

template <typename Process>
void RunBlocks(benchmark::State& state, Process process)
{
  const std::vector<double>& input = Input();
  std::vector<double> output(input.size());
  for (auto _ : state) {
    for (std::size_t at = 0; at + kBlock <= input.size(); at += kBlock) {
      process(input.data() + at, output.data() + at);
    }
    benchmark::DoNotOptimize(output.data());
  }
  const double samples = static_cast<double>(input.size() / kBlock * kBlock);
  state.counters["per_sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_HandWiredChain512(benchmark::State& state)
{
  HandWiredChain chain;
  RunBlocks(state, [&](const double* in, double* out) {
    chain.in.set_buffer(in, kBlock);
    chain.out.set_buffer(out, kBlock);
    chain.out.process(kBlock);
  });
}

void BM_PluginProcessBlock512(benchmark::State& state)
{
  Vexa::VexaTintrel plug;
  plug.RecallPreset(0);
  plug.GetParam(Vexa::kThreshold)->value = -30;
  plug.ParameterChanged(Vexa::kThreshold);
  plug.GetGainExpanderFilter().wait_for_rebuild();
  RunBlocks(state, [&](const double* in, double* out) {
    double* ip = const_cast<double*>(in);
    plug.ProcessBlock(&ip, &out, kBlock);
  });
}

}  // namespace

BENCHMARK(BM_HandWiredChain512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluginProcessBlock512)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
