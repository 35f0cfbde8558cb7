// Runs the dsp benchmarks, then prints the ratios between them and the speed targets,
// all from this one run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The console table as usual, plus each run's real time (ns per iteration) and counters.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
  // Colour only on a terminal, so logs and pipes stay plain.
  RecordingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

  // What the summary keeps of one benchmark. The counters are copied as reported, so per_sample is
  // in seconds until ns() scales it.
  struct Result
  {
    double real_ns;
    std::map<std::string, double> counters;

    /// A seconds-per-item counter in nanoseconds.
    double ns(const char* counter) const { return counters.at(counter) * 1e9; }
  };

  // The base class prints first, so recording leaves the console table unchanged.
  void ReportRuns(const std::vector<Run>& runs) override
  {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the median stands for the benchmark (it is reported last).
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // Single iterations are accepted too, so a run without repetitions is recorded. With
      // repetitions, the median is stored under the same key afterwards and replaces them.
      if (run.error_occurred || !(run.run_type == Run::RT_Iteration || median)) {
        continue;
      }
      Result r;
      // The adjusted time is per iteration in the benchmark's own unit: 5 in a millisecond
      // benchmark becomes 5e6 ns.
      r.real_ns = run.GetAdjustedRealTime() * nanoseconds_per(run.time_unit);
      for (const auto& [name, counter] : run.counters) {
        r.counters[name] = counter.value;
      }
      // Built from the function name and arguments only, which drops suffixes such as
      // "/real_time". The keys are therefore short, like "ChainBlocks/512" or "FusedLoop", and
      // summarise relies on exactly that form.
      results[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] = r;
    }
  }

  // Returns null for a benchmark that was filtered out or failed. The pointer refers into the map,
  // so it is valid only as long as the reporter.
  const Result* find(const std::string& name) const
  {
    const auto it = results.find(name);
    return it == results.end() ? nullptr : &it->second;
  }

private:
  static double nanoseconds_per(benchmark::TimeUnit unit)
  {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1;
    }
  }

  std::map<std::string, Result> results;
};

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

// Each line is printed only if the runs it needs were recorded, so a filtered run gives a shorter
// summary instead of an error. The verdicts are text only and do not affect the exit status.
void summarise(const RecordingReporter& r)
{
  std::printf("\nSummary (ratios from this run)\n");
  const auto* chain = r.find("ChainBlocks/512");
  const auto* fused = r.find("FusedLoop");
  if (chain != nullptr) {
    std::printf("  chain, 512-frame blocks      %8.2f ns/sample  (%.0fx realtime)\n", chain->ns("per_sample"),
                chain->counters.at("x_realtime"));
  }
  if (fused != nullptr) {
    std::printf("  fused loop (the floor)       %8.2f ns/sample\n", fused->ns("per_sample"));
  }
  if (chain != nullptr && fused != nullptr) {
    // Both figures are seconds scaled alike, so the quotient is a plain factor: 12 ns over 10 ns
    // gives 1.20, which meets the target.
    const double ratio = chain->ns("per_sample") / fused->ns("per_sample");
    std::printf("  chain / fused                %8.2f         target <= 1.5: %s\n", ratio, verdict(ratio <= 1.5));
  }
  const auto* small = r.find("ChainBlocks/64");
  const auto* large = r.find("ChainBlocks/4096");
  if (small != nullptr && large != nullptr) {
    const double ratio = small->ns("per_sample") / large->ns("per_sample");
    std::printf("  64-frame / 4096-frame blocks %8.2f         target <= 1.1: %s\n", ratio, verdict(ratio <= 1.1));
  }
  const auto* direct = r.find("ChainDuringRebuild");
  // This line is assembled from up to three printf calls, since the comparison with the table path
  // needs the chain result as well. The direct counter is a fraction, so 0.97 prints as 97%.
  if (direct != nullptr) {
    std::printf("  chain on the direct path     %8.2f ns/sample  (%.0f%% of blocks seen direct, target <= 40: %s)",
                direct->ns("per_sample"), 100 * direct->counters.at("direct"), verdict(direct->ns("per_sample") <= 40));
    if (chain != nullptr) {
      std::printf(", %.1fx the table path", direct->ns("per_sample") / chain->ns("per_sample"));
    }
    std::printf("\n");
  }
  const auto* per_call = r.find("DirectPath/0");
  const auto* batched = r.find("DirectPath/1");
  if (per_call != nullptr && batched != nullptr) {
    // The slower variant is on top here, so larger is better and the target is a minimum: 70 ns
    // against 20 ns is 3.5x.
    const double speedup = per_call->ns("per_sample") / batched->ns("per_sample");
    std::printf("  direct path, compute_gain    %8.2f ns/sample\n", per_call->ns("per_sample"));
    std::printf("  ... batched compute_gains    %8.2f ns/sample  (%.1fx faster, target >= 3.5x: %s)\n",
                batched->ns("per_sample"), speedup, verdict(speedup >= 3.5));
  }
  // The benchmark argument is the colour in hundredths, so "50" is labelled 0.5. Looking at the
  // first character is enough to tell the two apart.
  for (const char* arg : {"0", "50"}) {
    if (const auto* g = r.find(std::string("ComputeGain/") + arg)) {
      std::printf("  compute_gain, colour %-4s    %8.2f ns\n", arg[0] == '0' ? "0" : "0.5", g->ns("per_call"));
    }
  }
  for (const char* arg : {"0", "50"}) {
    if (const auto* t = r.find(std::string("TableRebuild/") + arg)) {
      // This uses the time per iteration and not a counter, because one iteration is one rebuild;
      // 8e6 ns prints as 8.00 ms.
      const double ms = t->real_ns / 1e6;
      std::printf("  table rebuild, colour %-4s   %8.2f ms        target < 10 ms: %s\n", arg[0] == '0' ? "0" : "0.5",
                  ms, verdict(ms < 10));
    }
  }
  // Argument 0 runs without the flush guard and 1 with it, so the last figure is the slowdown
  // caused by leaving it out.
  const auto* raw = r.find("ChainSilence/0");
  const auto* flushed = r.find("ChainSilence/1");
  if (raw != nullptr && flushed != nullptr) {
    std::printf("  20 s of silence, unguarded   %8.2f ns/sample\n", raw->ns("per_sample"));
    std::printf("  ... with ScopedFlushDenormals %7.2f ns/sample  (unguarded is %.1fx slower)\n",
                flushed->ns("per_sample"), raw->ns("per_sample") / flushed->ns("per_sample"));
  }
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  // Declared here rather than left to the library, because summarise reads its recorded results
  // after the run.
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  summarise(reporter);
  benchmark::Shutdown();
  return 0;
}
