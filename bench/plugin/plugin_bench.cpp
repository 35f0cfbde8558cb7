// The plug-in object's ProcessBlock against the same filter chain wired by hand: the object
// should add nothing measurable around the chain.

#include "plugin/parameter_table.h"
#include "plugin/vexa_tintrel.h"
#include "tests/support/expander_chain.h"
#include "tests/support/signals.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

// 10 s of decaying tone bursts from 24 dB above to 15 dB below a -30 dB threshold, 0.3 s
// each with 0.2 s gaps, over a -55 dBFS noise floor.
const std::vector<double>& Input()
{
  static const std::vector<double> input =
      Vexa::test::tone_bursts(kRate, 10, {-6, -24, -36, -12, -45, -30, -18}, 0.3, 0.2, -55).samples;
  return input;
}

// Preset 0 at a -30 dB threshold, as the plug-in object below is set.
Vexa::test::ExpanderSettings Settings()
{
  Vexa::test::ExpanderSettings s;
  s.threshold_db = -30;
  return s;
}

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
  // The eight filters wired by hand (the shared test chain), outside any plug-in object.
  Vexa::test::ExpanderChain chain(kRate, Settings());
  chain.wait();
  RunBlocks(state, [&](const double* in, double* out) { chain.process(in, out, kBlock); });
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

// What a host waits for per insert: the plug-in object constructed and initialised (preset
// 0 recalled). Destruction, which waits for the table rebuild the recall starts, is not timed.
// Arg 1: another instance stays open meanwhile, as in a session with inserts already in it
// (the gain tables' shared rebuild threads then keep running between instances).
void BM_CreateAndInitialize(benchmark::State& state)
{
  std::unique_ptr<Vexa::VexaTintrel> resident;
  if (state.range(0) != 0) {
    resident = std::make_unique<Vexa::VexaTintrel>();
    resident->Initialize(true);
  }
  for (auto _ : state) {
    auto plug = std::make_unique<Vexa::VexaTintrel>();
    plug->Initialize(true);
    benchmark::DoNotOptimize(plug.get());
    state.PauseTiming();
    plug.reset();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_HandWiredChain512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluginProcessBlock512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateAndInitialize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
