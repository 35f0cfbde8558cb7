// What the audio thread and the host feel of the bundle, loaded through the VST3 interface as
// a DAW loads it (normal priority, unpinned), with the ratios of this one run printed last:
//
// creation/20: 20 instances made one after another in one process, each timed from
//   createInstance to the end of setup (initialize, the controller, setupProcessing,
//   setActive, setProcessing). Counters: the first, the median and the slowest of the
//   later ones, in ms. Registered first, so the first instance is the process's first.
// change_block/...: one instance on a block clock of 3 ms (144 frames at 48 kHz), a Slope
//   change every 40 blocks (120 ms) or every 200 (600 ms, longer than a rebuild thread
//   stays awake after its work), each to a value not used before (no kept table serves
//   it, so the blocks after it take the direct path while the table is filled). Timed:
//   the block that carries the change. Counters: ns per sample of that block, of the
//   block after it (the direct path) and of a steady block, and the threads the change woke.
//   .../bundle goes through the ABI; .../object drives the plug-in object linked in, whose
//   rebuild pool counts its wakes (RebuildClient::threads_woken), and also times the
//   change alone (setter_ns: the setter with its wake, before the block).
// block/F: steady blocks of F frames through the ABI in 64-bit; precision/32 and /64: 512
//   frames in 32-bit (float buffers) and in 64-bit, 5 repetitions each (the medians);
//   --benchmark_enable_random_interleaving=true interleaves them (then creation is not
//   the process's first: filter it out with --benchmark_filter='block|precision').
//
// --bundle=PATH times another build's bundle (say, main's) for a before/after.

#include "bench/module/bound_process.h"
#include "dsp/dynamic/rebuild_pool.h"
#include "hosting/module.h"
#include "hosting/plugin.h"
#include "hosting/test_signal.h"
#include "plugin/parameter_table.h"
#include "plugin/vexa_tintrel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Vexa::hosting::Plugin;
using Vexa::hosting::Precision;

std::string bundle_path = VEXA_BUNDLE_PATH;

constexpr double kRate = 48000;
constexpr int kPacedBlock = 144;  // 3 ms

const std::vector<double>& Signal()
{
  static const std::vector<double> signal = Vexa::hosting::make_test_signal(static_cast<std::size_t>(kRate), kRate);
  return signal;
}

double Median(std::vector<double> v)
{
  if (v.empty()) {
    return 0;
  }
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void creation(benchmark::State& state)
{
  try {
    const auto module = Vexa::hosting::Module::load(bundle_path);
    for (auto _ : state) {
      std::vector<std::unique_ptr<Plugin>> session;
      std::vector<double> ms;
      for (std::int64_t i = 0; i < state.range(0); ++i) {
        const auto start = Clock::now();
        auto plugin = std::make_unique<Plugin>(module);
        plugin->setup(44100, 512, Precision::Float64);
        ms.push_back(Seconds(Clock::now() - start) * 1e3);
        session.push_back(std::move(plugin));
      }
      state.SetIterationTime(ms.front() / 1e3);
      state.counters["first_ms"] = ms.front();
      const std::vector<double> later(ms.begin() + 1, ms.end());
      state.counters["later_median_ms"] = Median(later);
      state.counters["later_max_ms"] = *std::max_element(later.begin(), later.end());
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// The paced change benchmark over any way of running one block with or without a change.
// `block(slope_text)` runs one block (a change to that Slope when not null).
template <typename Block, typename Woken>
void PacedChanges(benchmark::State& state, Block block, Woken woken)
{
  const auto blocks_per_change = static_cast<int>(state.range(0));
  std::vector<double> change, after, steady;
  double wakes = 0;
  int next_slope = 0;
  for (int i = 0; i < 8; ++i) {
    block(nullptr);
  }
  for (auto _ : state) {
    // A Slope no earlier change used: 2.01, 2.02, ... (a fresh table every time).
    char slope[16];
    std::snprintf(slope, sizeof slope, "%.2f", 2.01 + 0.01 * (next_slope++ % 300));
    Clock::time_point due = Clock::now();
    const std::uint64_t woken_before = woken();
    const double t = block(slope);
    state.SetIterationTime(t);
    change.push_back(t);
    for (int b = 1; b < blocks_per_change; ++b) {
      due += std::chrono::microseconds(3000);
      std::this_thread::sleep_until(due);
      const double tb = block(nullptr);
      if (b == 1) {
        after.push_back(tb);
      } else if (b == blocks_per_change - 1) {
        steady.push_back(tb);
      }
    }
    wakes += static_cast<double>(woken() - woken_before);
  }
  const double per_sample = 1e9 / kPacedBlock;
  state.counters["change_ns_per_sample"] = Median(change) * per_sample;
  state.counters["after_ns_per_sample"] = Median(after) * per_sample;
  state.counters["steady_ns_per_sample"] = Median(steady) * per_sample;
  state.counters["threads_woken_per_change"] = wakes / static_cast<double>(state.iterations());
}

void change_block_bundle(benchmark::State& state)
{
  try {
    Plugin plugin(Vexa::hosting::Module::load(bundle_path));
    plugin.setup(kRate, kPacedBlock, Precision::Float64);
    const auto slope = plugin.find_parameter("Slope");
    if (!slope) {
      throw std::runtime_error("no Slope parameter");
    }
    std::vector<double> out(kPacedBlock);
    std::size_t next = 0;
    PacedChanges(
        state,
        [&](const char* text) {
          if (text != nullptr) {
            plugin.queue_change(slope->id, plugin.value_from_text(slope->id, text).value());
          }
          const double* in = Signal().data() + next;
          next = (next + kPacedBlock) % (Signal().size() - kPacedBlock);
          const auto start = Clock::now();
          plugin.process(in, out.data(), kPacedBlock);
          const double t = Seconds(Clock::now() - start);
          benchmark::DoNotOptimize(out.data());
          return t;
        },
        // The bundle's pool is out of reach here: strace -f -e futex counts its wakes.
        [] { return std::uint64_t{0}; });
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void change_block_object(benchmark::State& state)
{
  Vexa::VexaTintrel plug;
  plug.Initialize(true);
  plug.SetSampleRate(kRate);
  plug.PrepareForPlayback();
  plug.GetGainExpanderFilter().wait_for_rebuild();
  std::vector<double> out(kPacedBlock);
  std::size_t next = 0;
  std::vector<double> setter;  // ns of the change itself (the setter and the wake)
  PacedChanges(
      state,
      [&](const char* text) {
        double* in = const_cast<double*>(Signal().data()) + next;
        next = (next + kPacedBlock) % (Signal().size() - kPacedBlock);
        double* o = out.data();
        const auto start = Clock::now();
        if (text != nullptr) {
          // As the processing call applies a change: under the plug-in's lock, then the block.
          Vexa::PluginLockGuard guard(plug.Lock());
          plug.GetParam(Vexa::kSlope)->value = std::atof(text);
          plug.ParameterChanged(Vexa::kSlope);
          setter.push_back(Seconds(Clock::now() - start) * 1e9);
          plug.ProcessBlock(&in, &o, kPacedBlock);
        } else {
          Vexa::PluginLockGuard guard(plug.Lock());
          plug.ProcessBlock(&in, &o, kPacedBlock);
        }
        const double t = Seconds(Clock::now() - start);
        benchmark::DoNotOptimize(o);
        return t;
      },
      [] { return Vexa::RebuildClient::threads_woken(); });
  state.counters["setter_ns"] = Median(setter);
}

// Steady blocks through process() on a ProcessData prepared once (bound_process.h).
void Steady(benchmark::State& state, int frames, Precision precision)
{
  try {
    Plugin plugin(Vexa::hosting::Module::load(bundle_path));
    plugin.setup(44100, frames, precision);
    Vexa::bench::BoundProcess bound(plugin, Signal(), frames, precision);
    for (auto _ : state) {
      bound.process();
    }
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void block(benchmark::State& state) { Steady(state, static_cast<int>(state.range(0)), Precision::Float64); }
void precision(benchmark::State& state)
{
  Steady(state, 512, state.range(0) == 32 ? Precision::Float32 : Precision::Float64);
}

BENCHMARK(creation)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Arg: blocks per change. 40 (120 ms): a rebuild thread still lingers from the last
// change; 200 (600 ms): the pool is asleep and the change wakes a thread.
BENCHMARK(change_block_bundle)->Name("change_block/bundle")->Arg(40)->Iterations(30)->UseManualTime();
BENCHMARK(change_block_bundle)->Name("change_block/bundle")->Arg(200)->Iterations(10)->UseManualTime();
BENCHMARK(change_block_object)->Name("change_block/object")->Arg(40)->Iterations(30)->UseManualTime();
BENCHMARK(change_block_object)->Name("change_block/object")->Arg(200)->Iterations(10)->UseManualTime();
BENCHMARK(block)->Arg(64)->Arg(4096)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(precision)->Arg(32)->Arg(64)->Repetitions(5)->ReportAggregatesOnly();

// Keeps every run's counters (the median of repetitions when there are some).
class Reporter : public benchmark::ConsoleReporter
{
public:
  void ReportRuns(const std::vector<Run>& runs) override
  {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!run.error_occurred && (median || run.repetitions <= 1)) {
        auto& kept = counters[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)];
        for (const auto& [name, c] : run.counters) {
          kept[name] = c.value;
        }
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  double Get(const std::string& run, const std::string& counter) const
  {
    const auto r = counters.find(run);
    if (r == counters.end()) {
      return 0;
    }
    const auto c = r->second.find(counter);
    return c == r->second.end() ? 0 : c->second;
  }

  void Ratio(const char* what, double a, double b) const
  {
    if (a > 0 && b > 0) {
      std::printf("%-64s %.3f\n", what, a / b);
    } else {
      std::printf("%-64s n/a\n", what);
    }
  }

  std::map<std::string, std::map<std::string, double>> counters;
};

}  // namespace

int main(int argc, char** argv)
{
  std::vector<char*> args(argv, argv + argc);
  for (auto it = args.begin() + 1; it != args.end();) {
    if (std::strncmp(*it, "--bundle=", 9) == 0) {
      bundle_path = *it + 9;
      it = args.erase(it);
    } else {
      ++it;
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    return 1;
  }
  Reporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  std::printf("\nratios of this run (%s):\n", bundle_path.c_str());
  std::printf("%-64s %.2f ms / %.2f ms (max %.2f)\n", "creation: first / later median (<= 6 / <= 1)",
              r.Get("creation/20", "first_ms"), r.Get("creation/20", "later_median_ms"),
              r.Get("creation/20", "later_max_ms"));
  for (const char* v :
       {"change_block/bundle/40", "change_block/bundle/200", "change_block/object/40", "change_block/object/200"}) {
    const std::string what = std::string(v) + ": change / direct block after it (<= 1.5)";
    r.Ratio(what.c_str(), r.Get(v, "change_ns_per_sample"), r.Get(v, "after_ns_per_sample"));
  }
  for (const char* v : {"change_block/object/40", "change_block/object/200"}) {
    const std::string what = std::string(v) + ": threads woken per change (<= 1)";
    std::printf("%-64s %.2f\n", what.c_str(), r.Get(v, "threads_woken_per_change"));
  }
  r.Ratio("64 frames / 4096 frames, ns per sample (<= 1.15)", r.Get("block/64", "ns_per_sample"),
          r.Get("block/4096", "ns_per_sample"));
  r.Ratio("32-bit / 64-bit at 512 frames (<= 1.10)", r.Get("precision/32", "ns_per_sample"),
          r.Get("precision/64", "ns_per_sample"));
  benchmark::Shutdown();
  return 0;
}
