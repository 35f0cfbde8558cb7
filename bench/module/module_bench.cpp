// The processing call through the VST3 interface of the built bundle, beside the plug-in
// object's ProcessBlock called directly and beside ZamGate (a packaged third-party gate)
// in the same host, all mono at 512 frames on the host library's test signal. After the
// run the ratios are printed: interface overhead (target: within 5 %) and ours / ZamGate.

#include "bench/module/bound_process.h"
#include "hosting/module.h"
#include "hosting/plugin.h"
#include "hosting/test_signal.h"
#include "plugin/vexa_tintrel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Vexa::hosting::Precision;

constexpr double kRate = 44100;
constexpr int kBlock = 512;
const std::string kZamGate = "/usr/lib/vst3/ZamGate.vst3";

const std::vector<double>& Signal()
{
  static const std::vector<double> signal = Vexa::hosting::make_test_signal(static_cast<std::size_t>(kRate), kRate);
  return signal;
}

void Report(benchmark::State& state)
{
  const auto frames = static_cast<double>(state.iterations()) * kBlock;
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
  state.counters["per_sample"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Our settings: a -40 dB threshold (the gate's range starts lower), attack and release at
// their defaults, fully wet.
void Configure(Vexa::hosting::Plugin& plugin, bool ours)
{
  auto set = [&plugin](const char* title, const char* text) {
    const auto p = plugin.find_parameter(title);
    if (!p) {
      return;
    }
    if (const auto v = plugin.value_from_text(p->id, text)) {
      plugin.set_parameter(p->id, *v);
    }
  };
  set("Threshold", "-40");
  if (!ours) {
    set("Attack", "10");
    set("Release", "10");
  }
  // The changes go with a block of silence: ZamGate reads none from an empty block.
  plugin.process_block(kBlock);
  // Switched off and on: activation waits for our gain table being rebuilt.
  plugin.stop();
  plugin.resume();
}

// process() of the bundle's audio processor on a ProcessData prepared once: the host's
// own bookkeeping stays outside the loop (bound_process.h).
void BundleProcess(benchmark::State& state, Precision precision)
{
  try {
    Vexa::hosting::Plugin plugin(Vexa::hosting::Module::load(VEXA_BUNDLE_PATH));
    plugin.setup(kRate, kBlock, precision);
    Configure(plugin, true);
    Vexa::bench::BoundProcess bound(plugin, Signal(), kBlock, precision);
    for (auto _ : state) {
      bound.process();
    }
    Report(state);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void Bundle64(benchmark::State& state) { BundleProcess(state, Precision::Float64); }
void Bundle32(benchmark::State& state) { BundleProcess(state, Precision::Float32); }

// The same object type, driven by hand: preset 0, the same threshold, ProcessBlock only.
void Direct(benchmark::State& state)
{
  Vexa::VexaTintrel plug;
  plug.Initialize(true);
  plug.SetSampleRate(kRate);
  plug.PrepareForPlayback();
  plug.GetParam(3)->SetFromNormalized(0.0);  // -40 dB
  plug.ParameterChanged(3);
  plug.GetGainExpanderFilter().wait_for_rebuild();
  const std::vector<double>& signal = Signal();
  std::vector<double> out(kBlock);
  const std::size_t blocks = signal.size() / kBlock;
  std::size_t next = 0;
  for (auto _ : state) {
    double* in = const_cast<double*>(signal.data()) + next * kBlock;
    double* o = out.data();
    plug.ProcessBlock(&in, &o, kBlock);
    benchmark::DoNotOptimize(o);
    benchmark::ClobberMemory();
    next = (next + 1) % blocks;
  }
  Report(state);
}

// Both plug-ins through the same host helper in 32-bit (ZamGate's sample size), double
// signal in and out, conversion included on both sides.
void HostHelper32(benchmark::State& state, const std::string& bundle, bool ours)
{
  if (!std::filesystem::exists(bundle)) {
    state.SkipWithError(("not installed: " + bundle).c_str());
    return;
  }
  try {
    Vexa::hosting::Plugin plugin(Vexa::hosting::Module::load(bundle));
    plugin.setup(kRate, kBlock, Precision::Float32);
    Configure(plugin, ours);
    const std::vector<double>& signal = Signal();
    std::vector<double> out(kBlock);
    const std::size_t blocks = signal.size() / kBlock;
    std::size_t next = 0;
    for (auto _ : state) {
      plugin.process(signal.data() + next * kBlock, out.data(), kBlock);
      benchmark::DoNotOptimize(out.data());
      next = (next + 1) % blocks;
    }
    Report(state);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void OursHost32(benchmark::State& state) { HostHelper32(state, VEXA_BUNDLE_PATH, true); }
void ZamGateHost32(benchmark::State& state) { HostHelper32(state, kZamGate, false); }

BENCHMARK(Direct)->Name("direct_ProcessBlock/512");
BENCHMARK(Bundle64)->Name("vst3_process_64/512");
BENCHMARK(Bundle32)->Name("vst3_process_32/512");
BENCHMARK(OursHost32)->Name("host_VexaTintrel_32/512");
BENCHMARK(ZamGateHost32)->Name("host_ZamGate_32/512");

// Keeps each benchmark's time per iteration (the median when run with repetitions) so
// main can print the ratios of one run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
  void ReportRuns(const std::vector<Run>& runs) override
  {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        continue;
      }
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times[name] = run.GetAdjustedRealTime();
        medians.insert(name);
      } else if (run.run_type == Run::RT_Iteration && medians.count(name) == 0) {
        times[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> times;
  std::set<std::string> medians;
};

void PrintRatio(const RatioReporter& r, const char* what, const std::string& a, const std::string& b)
{
  const auto ia = r.times.find(a);
  const auto ib = r.times.find(b);
  if (ia == r.times.end() || ib == r.times.end() || ib->second <= 0) {
    std::printf("%-44s n/a\n", what);
    return;
  }
  std::printf("%-44s %.3f (%+.1f %%)\n", what, ia->second / ib->second, (ia->second / ib->second - 1) * 100);
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratios of this run (time per block):\n");
  PrintRatio(reporter, "vst3 process 64-bit / direct (<= 1.05)", "vst3_process_64/512", "direct_ProcessBlock/512");
  PrintRatio(reporter, "vst3 process 32-bit / direct (<= 1.05)", "vst3_process_32/512", "direct_ProcessBlock/512");
  PrintRatio(reporter, "VexaTintrel / ZamGate, same host, 32-bit", "host_VexaTintrel_32/512", "host_ZamGate_32/512");
  benchmark::Shutdown();
  return 0;
}
