// Many instances of the bundle in one process on one audio thread at normal priority, as a
// DAW without real-time rights runs a session: N = 1, 16 and 64 instances, 512-frame
// blocks at 48 kHz.
//
// instances_steady/N: time of one round in the steady state, per instance-sample; rounds
// back to back, so one instance keeps its table in cache and N instances share it.
// instances_curve_change/N: every instance gets a Slope change in the same block; the
// rounds after it are timed past the hand-over to the table (a fixed number of rounds;
// the table takes over 1 s after the change, at round 94), each round started on the
// block clock (the thread sleeps until the next block is due, as an audio callback is
// called). Counter slow_rounds: rounds per change that took over 3x the fastest, i.e.
// how long the blocks computed the exact curve. Counter worst_round is the slowest round
// seen, block_period the time a round may take. After the run the checks are printed: worst round / block period
// (target <= 1) and steady state per instance-sample, N instances / one (target <= 1.2).

#include "bench/module/ratio_reporter.h"
#include "hosting/module.h"
#include "hosting/plugin.h"
#include "hosting/test_signal.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Vexa::hosting::Plugin;

constexpr double kRate = 48000;
constexpr int kBlock = 512;
constexpr int kRoundsAfterChange = 112;  // 1.2 s of audio: past the hand-over to the table, 1 s after the change
const auto kPeriod = std::chrono::duration<double>(kBlock / kRate);

const std::vector<double>& Signal()
{
  static const std::vector<double> signal = Vexa::hosting::make_test_signal(static_cast<std::size_t>(kRate), kRate);
  return signal;
}

// N instances set up for real-time processing, each fed the same signal.
class Session
{
public:
  explicit Session(int n)
  {
    auto module = Vexa::hosting::Module::load(VEXA_BUNDLE_PATH);
    for (int i = 0; i < n; ++i) {
      auto plugin = std::make_unique<Plugin>(module);
      plugin->setup(kRate, kBlock, Vexa::hosting::Precision::Float64);
      plugins.push_back(std::move(plugin));
    }
    const auto slope = plugins.front()->find_parameter("Slope");
    if (!slope) {
      throw std::runtime_error("no Slope parameter");
    }
    slopeId = slope->id;
    for (const char* text : {"2", "3"}) {
      slopes.push_back(plugins.front()->value_from_text(slopeId, text).value());
    }
    out.resize(kBlock);
  }

  // One block for every instance; returns how long the round took.
  std::chrono::duration<double> Round()
  {
    const double* in = Signal().data() + next * kBlock;
    next = (next + 1) % (Signal().size() / kBlock);
    const auto start = Clock::now();
    for (auto& p : plugins) {
      p->process(in, out.data(), kBlock);
      benchmark::DoNotOptimize(out.data());
    }
    return Clock::now() - start;
  }

  // Queues a Slope change for every instance's next block.
  void ChangeSlope()
  {
    flip = !flip;
    for (auto& p : plugins) {
      p->queue_change(slopeId, slopes[flip ? 1 : 0]);
    }
  }

  // Rounds on the block clock, as an audio callback is called.
  void SleepToNextBlock(Clock::time_point& due)
  {
    due += std::chrono::duration_cast<Clock::duration>(kPeriod);
    std::this_thread::sleep_until(due);
  }

private:
  std::vector<std::unique_ptr<Plugin>> plugins;
  std::vector<double> out;
  std::vector<double> slopes;
  Vexa::vst3::ParamID slopeId = 0;
  std::size_t next = 0;
  bool flip = false;
};

bool NormalPriority()
{
  int policy = 0;
  sched_param param{};
  return pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy == SCHED_OTHER;
}

void instances_steady(benchmark::State& state)
{
  try {
    const auto n = static_cast<int>(state.range(0));
    Session session(n);
    for (int i = 0; i < 8; ++i) {
      session.Round();
    }
    for (auto _ : state) {
      state.SetIterationTime(session.Round().count());
    }
    const double samples = static_cast<double>(state.iterations()) * kBlock * n;
    state.counters["per_instance_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["normal_priority"] = NormalPriority() ? 1 : 0;
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void instances_curve_change(benchmark::State& state)
{
  try {
    const auto n = static_cast<int>(state.range(0));
    Session session(n);
    for (int i = 0; i < 8; ++i) {
      session.Round();
    }
    double worst = 0;
    double slow = 0;
    std::vector<double> times(kRoundsAfterChange);
    for (auto _ : state) {
      session.ChangeSlope();
      Clock::time_point due = Clock::now();
      for (double& t : times) {
        t = session.Round().count();
        session.SleepToNextBlock(due);
      }
      worst = std::max(worst, *std::max_element(times.begin(), times.end()));
      // Rounds still well above the steady state: tables not rebuilt yet.
      const double steady = *std::min_element(times.begin(), times.end());
      slow +=
          static_cast<double>(std::count_if(times.begin(), times.end(), [steady](double t) { return t > 3 * steady; }));
      state.SetIterationTime(std::accumulate(times.begin(), times.end(), 0.0));
    }
    state.counters["slow_rounds"] = slow / static_cast<double>(state.iterations());
    state.counters["worst_round"] = worst;
    state.counters["block_period"] = kPeriod.count();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

BENCHMARK(instances_steady)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime()
    ->MinTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(instances_curve_change)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  Vexa::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nchecks of this run (audio thread at normal priority: %s):\n", NormalPriority() ? "yes" : "no");
  for (const char* n : {"1", "16", "64"}) {
    const std::string change = std::string("instances_curve_change/") + n + "";
    reporter.PrintCounterRatio(
        ("worst round after a curve change / block period, N = " + std::string(n) + " (<= 1)").c_str(), change,
        "worst_round", "block_period");
  }
  for (const char* n : {"16", "64"}) {
    reporter.PrintRatio(("steady per instance-sample, N = " + std::string(n) + " / N = 1 (<= 1.2)").c_str(),
                        std::string("instances_steady/") + n + "", "instances_steady/1", "per_instance_sample");
  }
  benchmark::Shutdown();
  return 0;
}
