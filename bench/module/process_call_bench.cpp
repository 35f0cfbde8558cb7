// What one process call costs beside the samples it carries: the bundle's process() at
// 64 and 4096 frames per call, beside the plug-in object's ProcessBlock called directly
// at the same sizes, all on the host library's test signal at 44.1 kHz with the same
// settings. The ratios of this one run follow the table: 64-frame over 4096-frame time
// per sample through the module (goal <= 1.15) and directly, and the call's own cost in
// ns (module minus direct, per 64-frame call). With --benchmark_repetitions=N (and
// --benchmark_enable_random_interleaving=true) the ratios take each benchmark's fastest
// repetition.

#include "bench/module/ratio_reporter.h"
#include "hosting/module.h"
#include "hosting/plugin.h"
#include "hosting/test_signal.h"
#include "plugin/vexa_tintrel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

using Vexa::hosting::Precision;

constexpr double kRate = 44100;
constexpr int kSmall = 64;
constexpr int kLarge = 4096;

// 2 s of signal: a whole number of blocks of either size is played in turn.
const std::vector<double>& Signal()
{
  static const std::vector<double> signal = Vexa::hosting::make_test_signal(2 * static_cast<std::size_t>(kRate), kRate);
  return signal;
}

void Report(benchmark::State& state, int block)
{
  const auto frames = static_cast<double>(state.iterations()) * block;
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
  // Seconds per sample.
  state.counters["per_sample"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// process() of the bundle's audio processor on a ProcessData prepared once, so the host's
// own bookkeeping stays outside the loop; a -40 dB threshold, an empty change list.
void Module(benchmark::State& state, Precision precision)
{
  const int block = static_cast<int>(state.range(0));
  try {
    Vexa::hosting::Plugin plugin(Vexa::hosting::Module::load(VEXA_BUNDLE_PATH));
    plugin.setup(kRate, block, precision);
    const auto threshold = plugin.find_parameter("Threshold");
    if (threshold) {
      plugin.set_parameter(threshold->id, 0.0);  // -40 dB
    }
    plugin.process_block(block);
    plugin.stop();
    plugin.resume();  // activation waits for the gain table of the new threshold

    const std::vector<double>& signal = Signal();
    std::vector<float> signal32(signal.begin(), signal.end());
    std::vector<double> out64(static_cast<std::size_t>(block));
    std::vector<float> out32(static_cast<std::size_t>(block));
    Vexa::vst3::ProcessData& data = plugin.prepare(block);
    double* in64 = nullptr;
    float* in32 = nullptr;
    double* o64 = out64.data();
    float* o32 = out32.data();
    if (precision == Precision::Float64) {
      data.inputs[0].channelBuffers64 = &in64;
      data.outputs[0].channelBuffers64 = &o64;
    } else {
      data.inputs[0].channelBuffers32 = &in32;
      data.outputs[0].channelBuffers32 = &o32;
    }
    Vexa::vst3::IAudioProcessor* proc = plugin.processor();
    const std::size_t blocks = signal.size() / static_cast<std::size_t>(block);
    std::size_t next = 0;
    for (auto _ : state) {
      in64 = const_cast<double*>(signal.data()) + next * block;
      in32 = signal32.data() + next * block;
      proc->process(&data);
      benchmark::DoNotOptimize(o64);
      benchmark::DoNotOptimize(o32);
      benchmark::ClobberMemory();
      next = (next + 1) % blocks;
    }
    Report(state, block);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void Module64(benchmark::State& state) { Module(state, Precision::Float64); }
void Module32(benchmark::State& state) { Module(state, Precision::Float32); }

// The same calls through our host library's process(in, out, frames), which prepares the
// ProcessData, moves queued edits into the change list and clears it around every call:
// what `vexa-host bench` times (with two clock reads per call besides).
void HostLibrary(benchmark::State& state)
{
  const int block = static_cast<int>(state.range(0));
  try {
    Vexa::hosting::Plugin plugin(Vexa::hosting::Module::load(VEXA_BUNDLE_PATH));
    plugin.setup(kRate, block, Precision::Float64);
    const std::vector<double>& signal = Signal();
    std::vector<double> out(static_cast<std::size_t>(block));
    const std::size_t blocks = signal.size() / static_cast<std::size_t>(block);
    std::size_t next = 0;
    for (auto _ : state) {
      plugin.process(signal.data() + next * block, out.data(), block);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
      next = (next + 1) % blocks;
    }
    Report(state, block);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// A host whose audio thread flushes subnormal numbers itself (flush-to-zero and
// denormals-are-zero), as many do; the thread's own mode is back afterwards.
void Module64Flushing(benchmark::State& state)
{
#if defined(__SSE2__)
  const unsigned mode = _mm_getcsr();
  _mm_setcsr(mode | 0x8040u);
  Module(state, Precision::Float64);
  _mm_setcsr(mode);
#else
  state.SkipWithError("no MXCSR on this target");
#endif
}

// The same object type in this process, ProcessBlock only, with the same settings.
void Direct(benchmark::State& state)
{
  const int block = static_cast<int>(state.range(0));
  Vexa::VexaTintrel plug;
  plug.Initialize(true);
  plug.SetSampleRate(kRate);
  plug.SetBlockSize(block);
  plug.PrepareForPlayback();
  plug.GetParam(3)->SetFromNormalized(0.0);  // -40 dB
  plug.ParameterChanged(3);
  plug.GetGainExpanderFilter().wait_for_rebuild();
  const std::vector<double>& signal = Signal();
  std::vector<double> out(static_cast<std::size_t>(block));
  const std::size_t blocks = signal.size() / static_cast<std::size_t>(block);
  std::size_t next = 0;
  for (auto _ : state) {
    double* in = const_cast<double*>(signal.data()) + next * block;
    double* o = out.data();
    plug.ProcessBlock(&in, &o, block);
    benchmark::DoNotOptimize(o);
    benchmark::ClobberMemory();
    next = (next + 1) % blocks;
  }
  Report(state, block);
}

// On a machine shared with other work a repetition is only ever slowed down, so the
// fastest of the repetitions is the figure the ratios use.
double Fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(kSmall)->Arg(kLarge)->ComputeStatistics("min", Fastest); }

BENCHMARK(Direct)->Name("direct_ProcessBlock")->Apply(Sizes);
BENCHMARK(Module64)->Name("module_process_64")->Apply(Sizes);
BENCHMARK(Module32)->Name("module_process_32")->Apply(Sizes);
BENCHMARK(Module64Flushing)->Name("module_process_64_flushing_host")->Apply(Sizes);
BENCHMARK(HostLibrary)->Name("host_library_process_64")->Apply(Sizes);

// The call's own cost: time per 64-frame call through the module minus the same call's
// ProcessBlock alone.
void PrintCallCost(const Vexa::bench::RatioReporter& r, const char* what, const std::string& module)
{
  double m = 0, d = 0;
  if (!r.Counter(module + "/64", "per_sample", m) || !r.Counter("direct_ProcessBlock/64", "per_sample", d)) {
    std::printf("%-72s n/a\n", what);
    return;
  }
  std::printf("%-72s %.0f\n", what, (m - d) * kSmall * 1e9);
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  Vexa::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratios of this run (time per sample):\n");
  reporter.PrintRatio("module 64-bit: 64-frame / 4096-frame calls (goal <= 1.15)", "module_process_64/64",
                      "module_process_64/4096", "per_sample");
  reporter.PrintRatio("module 32-bit: 64-frame / 4096-frame calls", "module_process_32/64", "module_process_32/4096",
                      "per_sample");
  reporter.PrintRatio("direct ProcessBlock: 64-frame / 4096-frame calls", "direct_ProcessBlock/64",
                      "direct_ProcessBlock/4096", "per_sample");
  PrintCallCost(reporter, "ns per 64-frame call, module 64-bit minus direct", "module_process_64");
  reporter.PrintRatio("module 64-bit, host thread flushing: 64-frame / 4096-frame calls",
                      "module_process_64_flushing_host/64", "module_process_64_flushing_host/4096", "per_sample");
  reporter.PrintRatio("our host library's process(), 64-bit: 64-frame / 4096-frame calls", "host_library_process_64/64",
                      "host_library_process_64/4096", "per_sample");
  PrintCallCost(reporter, "ns per 64-frame call, module 32-bit minus direct", "module_process_32");
  PrintCallCost(reporter, "ns per 64-frame call, module 64-bit on a flushing host minus direct",
                "module_process_64_flushing_host");
  PrintCallCost(reporter, "ns per 64-frame call, our host library's process() minus direct", "host_library_process_64");
  benchmark::Shutdown();
  return 0;
}
