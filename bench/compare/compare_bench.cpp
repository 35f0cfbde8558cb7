// VexaTintrel beside the fused floor and Debian's peers, through one harness in one run:
// the same 10 s of tone bursts at 44100 Hz, mono, 512-frame blocks, the same timing loop.
// Each contestant's effect on the quiet parts (the -55 dBFS noise between the bursts) and
// the loud parts (the bursts at -6 and -12 dBFS) is measured from a fresh instance, so a
// peer that passes everything through unchanged shows it. Ends with a Markdown table;
// --output FILE also writes it there (./run compare writes docs/performance.md).

#include "bench/compare/ladspa_plugin.h"
#include "bench/dsp/bench_setup.h"
#include "bench/module/ratio_reporter.h"
#include "hosting/module.h"
#include "hosting/plugin.h"
#include "tests/support/fused_expander.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Vexa::bench::kRate;
// LadspaProcessor also sizes its conversion buffers with this, so no caller may hand a processor a
// longer block.
constexpr int kBlock = 512;
// The trailing slash matters, because file names are appended directly, both for loading and for
// the existence check.
const std::string kLadspa = "/usr/lib/ladspa/";

// One plug-in (or loop) as the harness drives it: double samples in and out, in blocks.
class Processor
{
public:
  virtual ~Processor() = default;
  virtual void process(const double* in, double* out, int frames) = 0;
  /// True for a 32-bit plug-in: it is timed on float buffers through process32.
  virtual bool floats() const { return false; }
  // Empty so that 64-bit processors need not define it. Time calls it only when floats() returns
  // true, so a class that returns true must override this too, or its output buffer stays
  // untouched.
  virtual void process32(const float*, float*, int) {}
};

// One hosted VST3 instance, fully configured by the constructor and then ready for blocks. The
// precision given to setup decides which buffers Time uses, whereas MeasureEffect always goes
// through the double overload, even for a 32-bit instance.
class VstProcessor final : public Processor
{
public:
  VstProcessor(const std::string& bundle, Vexa::hosting::Precision precision,
               const std::vector<std::pair<const char*, const char*>>& settings)
    : plugin(Vexa::hosting::Module::load(bundle)),
      is32(precision == Vexa::hosting::Precision::Float32)
  {
    plugin.setup(kRate, kBlock, precision);
    for (const auto& [title, text] : settings) {
      // The parameter is found by title and the plug-in itself converts the text, so "-30" is read
      // in the plug-in's own units. An unknown title and a rejected text both leave v empty, so
      // the one check below covers both and p can be dereferenced after it.
      const auto p = plugin.find_parameter(title);
      const auto v = p ? plugin.value_from_text(p->id, text) : std::nullopt;
      if (!v) {
        // Failing here keeps a plug-in from being measured at settings other than those its table
        // row claims. MeasureEffect turns the exception into a "not run" row and Time into a
        // skipped benchmark.
        throw std::runtime_error(std::string("cannot set ") + title + " to " + text);
      }
      plugin.set_parameter(p->id, *v);
    }
    // The changes go with one block of silence (some plug-ins read no changes in an empty
    // block); then switched off and on as a DAW does: processing starts from the settings.
    plugin.process_block(kBlock);
    plugin.stop();
    plugin.resume();
  }
  void process(const double* in, double* out, int frames) override { plugin.process(in, out, frames); }
  bool floats() const override { return is32; }
  void process32(const float* in, float* out, int frames) override { plugin.process(in, out, frames); }

private:
  Vexa::hosting::Plugin plugin;
  bool is32;
};

// Adapts the float-only LADSPA host to both entry points. Timing uses process32 on the caller's
// buffers, so the conversions in process burden only the effect measurement.
class LadspaProcessor final : public Processor
{
public:
  LadspaProcessor(const std::string& library, const std::string& label, const std::map<std::string, float>& controls)
    : plugin(kLadspa + library, label, static_cast<unsigned long>(kRate), controls),
      in32(kBlock),
      out32(kBlock)
  {}
  void process(const double* in, double* out, int frames) override
  {
    // Narrows to float, runs the plug-in, then widens the result again. Nothing checks frames
    // against the buffers, so it must not exceed kBlock.
    std::copy(in, in + frames, in32.begin());
    plugin.run(in32.data(), out32.data(), static_cast<unsigned long>(frames));
    std::copy(out32.begin(), out32.begin() + frames, out);
  }
  bool floats() const override { return true; }
  void process32(const float* in, float* out, int frames) override
  {
    plugin.run(in, out, static_cast<unsigned long>(frames));
  }

private:
  Vexa::bench::LadspaPlugin plugin;
  std::vector<float> in32, out32;
};

// The same expander settings run as a single loop without a plug-in around it. floats() keeps its
// default of false, so it is timed on doubles like the 64-bit plug-in.
class FusedProcessor final : public Processor
{
public:
  FusedProcessor() : fused(kRate, Vexa::bench::settings()) {}
  void process(const double* in, double* out, int frames) override
  {
    fused.process(in, out, static_cast<std::size_t>(frames));
  }

private:
  Vexa::test::FusedExpander fused;
};

// One row of the table together with the recipe for building its processor. The recipe is run once
// for the effect measurement and again on each call of Time, so no state passes between the two.
struct Contestant
{
  std::string key;  // benchmark name
  std::string name;
  std::string format;
  // Text for the table only. The values really applied are those inside make, so the two have to
  // be changed together.
  std::string settings;
  // Tested before make is called, in main and again in Time, so a peer that is not installed is
  // reported by its path instead of by a load error.
  std::string needs;  // a file that must exist, or empty
  std::function<std::unique_ptr<Processor>()> make;
};

// Shared by the 64-bit and 32-bit entries so that those two rows differ in precision alone.
const std::vector<std::pair<const char*, const char*>> kOurSettings{{"Threshold", "-30"}};

// The order is significant: Table divides every row's time by that of the first entry, and its
// column heading names VexaTintrel 64-bit, so that entry has to stay in front.
std::vector<Contestant> Contestants()
{
  using Vexa::hosting::Precision;
  return {
      {"VexaTintrel_64", "VexaTintrel", "VST3 (this build), 64-bit",
       "preset 0 \"Serial Expansion\", Threshold -30 dB (slope 2, max reduction -60 dB, attack/release 10 ms)", "",
       [] { return std::make_unique<VstProcessor>(VEXA_BUNDLE_PATH, Precision::Float64, kOurSettings); }},
      {"VexaTintrel_32", "VexaTintrel", "VST3 (this build), 32-bit", "as above", "",
       [] { return std::make_unique<VstProcessor>(VEXA_BUNDLE_PATH, Precision::Float32, kOurSettings); }},
      {"fused_floor", "fused floor", "one loop, 64-bit", "the same math and table as VexaTintrel above", "",
       [] { return std::make_unique<FusedProcessor>(); }},
      {"LSP_Expander_Mono", "LSP Expander Mono", "LADSPA (lsp-plugins-ladspa), 32-bit",
       "downward mode, attack threshold -30 dBFS, ratio 2, attack/release 10 ms, others default",
       kLadspa + "lsp-plugins-ladspa-1.2.5.so",
       [] {
         // The control names must equal the plug-in's port names exactly, or LadspaPlugin throws.
         // The threshold is a linear gain here: -30 dB is 10^(-30/20) = 0.0316228.
         return std::make_unique<LadspaProcessor>("lsp-plugins-ladspa-1.2.5.so",
                                                  "http://lsp-plug.in/plugins/ladspa/expander_mono",
                                                  std::map<std::string, float>{{"Expander mode", 0.0f},
                                                                               {"Attack threshold (G)", 0.0316228f},
                                                                               {"Attack time (ms)", 10.0f},
                                                                               {"Release time (ms)", 10.0f},
                                                                               {"Ratio", 2.0f}});
       }},
      {"TAP_Dynamics_M", "TAP Dynamics (M)", "LADSPA (tap-plugins), 32-bit",
       "Function 14, attack 10 ms, release 10 ms, others default", kLadspa + "tap_dynamics_m.so",
       [] {
         return std::make_unique<LadspaProcessor>(
             "tap_dynamics_m.so", "tap_dynamics_m",
             std::map<std::string, float>{{"Function", 14.0f}, {"Attack [ms]", 10.0f}, {"Release [ms]", 10.0f}});
       }},
      {"SWH_Gate", "SWH Gate", "LADSPA (swh-plugins), 32-bit",
       "threshold -30 dB, range -60 dB, attack 10 ms, hold 2 ms, decay 10 ms, key filters default",
       kLadspa + "gate_1410.so",
       [] {
         return std::make_unique<LadspaProcessor>("gate_1410.so", "gate",
                                                  std::map<std::string, float>{{"Threshold (dB)", -30.0f},
                                                                               {"Range (dB)", -60.0f},
                                                                               {"Attack (ms)", 10.0f},
                                                                               {"Hold (ms)", 2.0f},
                                                                               {"Decay (ms)", 10.0f}});
       }},
      {"ZamGate", "ZamGate", "VST3 (zam-plugins), 32-bit",
       "Threshold -30 dB, Attack 10 ms, Release 10 ms, Max gate close -50 dB, others default",
       "/usr/lib/vst3/ZamGate.vst3",
       [] {
         return std::make_unique<VstProcessor>(
             "/usr/lib/vst3/ZamGate.vst3", Precision::Float32,
             std::vector<std::pair<const char*, const char*>>{
                 {"Threshold", "-30"}, {"Attack", "10"}, {"Release", "10"}, {"Max gate close", "-50"}});
       }},
  };
}

// Runs the whole signal through p in order; out must already be as long as in. The last block may
// be short: 441000 samples make 861 full blocks (440832 samples) and a final one of 168.
void ProcessSignal(Processor& p, const std::vector<double>& in, std::vector<double>& out)
{
  for (std::size_t at = 0; at < in.size(); at += kBlock) {
    const auto n = static_cast<int>(std::min<std::size_t>(kBlock, in.size() - at));
    p.process(in.data() + at, out.data() + at, n);
  }
}

// Output over input energy, in dB, across the quiet (gaps) or the loud (bursts at -12
// dBFS and above) segments, each without its first 50 ms (the detector settling).
double EffectDb(const std::vector<double>& in, const std::vector<double>& out, bool loud)
{
  double e_in = 0, e_out = 0;
  // 0.05 * 44100 = 2205 samples dropped from the start of each segment.
  const auto skip = static_cast<std::int64_t>(0.05 * kRate);
  for (const auto& s : Vexa::bench::ten_seconds_of_burst_signal().segments) {
    // Bursts that peak below -12 dBFS, such as those at -24 or -36, count as neither loud nor
    // quiet: they lie near or under the threshold and would blur both figures.
    const bool wanted = loud ? (s.burst && s.peak_dbfs >= -12) : !s.burst;
    // Having wanted in the loop condition passes over unwanted segments, and a segment no longer
    // than the skip adds nothing.
    for (std::int64_t i = s.begin + skip; wanted && i < s.end; ++i) {
      e_in += in[static_cast<std::size_t>(i)] * in[static_cast<std::size_t>(i)];
      e_out += out[static_cast<std::size_t>(i)] * out[static_cast<std::size_t>(i)];
    }
  }
  // These are energies, hence 10 and not 20 times the logarithm: halving the amplitude quarters
  // the energy and gives about -6.0 dB. Without energy on either side the logarithm would be
  // undefined or infinite, so -HUGE_VAL is returned, which Decibels prints as "silent".
  return e_in > 0 && e_out > 0 ? 10 * std::log10(e_out / e_in) : -HUGE_VAL;
}

// Outcome of one effect measurement. While ok is false the two levels mean nothing, and Table
// prints error in the settings column instead.
struct Effect
{
  bool ok = false;
  std::string error;
  double quiet_db = 0;
  double loud_db = 0;
};

// Makes one pass over the signal and takes both figures from that same output. Exceptions end up
// in the result, so one peer that fails to load costs its own row and not the whole run.
Effect MeasureEffect(const Contestant& c)
{
  Effect e;
  try {
    const auto& in = Vexa::bench::ten_seconds_of_bursts();
    std::vector<double> out(in.size());
    auto p = c.make();
    ProcessSignal(*p, in, out);
    e.quiet_db = EffectDb(in, out, false);
    e.loud_db = EffectDb(in, out, true);
    e.ok = true;
  } catch (const std::exception& ex) {
    e.error = ex.what();
  }
  return e;
}

void Time(benchmark::State& state, const Contestant& c)
{
  // Repeated here because main registers every contestant, including those whose file it found
  // missing.
  if (!c.needs.empty() && !std::filesystem::exists(c.needs)) {
    state.SkipWithError(("not installed: " + c.needs).c_str());
    return;
  }
  try {
    const auto& in = Vexa::bench::ten_seconds_of_bursts();
    std::vector<double> out(in.size());
    // A 32-bit plug-in gets the signal as floats, converted before the timing.
    const std::vector<float> in32(in.begin(), in.end());
    std::vector<float> out32(in.size());
    // Built ahead of the loop so that loading and setup are not timed. The instance is kept across
    // iterations, so each pass starts from the state the previous one left.
    auto p = c.make();
    for (auto _ : state) {
      // Chosen once per pass over the signal, not per block, so the test adds next to nothing to
      // the measured time.
      if (p->floats()) {
        for (std::size_t at = 0; at < in32.size(); at += kBlock) {
          const auto n = static_cast<int>(std::min<std::size_t>(kBlock, in32.size() - at));
          p->process32(in32.data() + at, out32.data() + at, n);
        }
      } else {
        ProcessSignal(*p, in, out);
      }
      // Makes the compiler treat both outputs as read, so it cannot drop the writes that are being
      // timed.
      benchmark::DoNotOptimize(out.data());
      benchmark::DoNotOptimize(out32.data());
      benchmark::ClobberMemory();
    }
    const auto n = static_cast<double>(in.size());
    // The library multiplies n by the iterations and divides by the time; kInvert flips that into
    // seconds per sample. If one pass of 441000 samples takes 4.41 ms, per_sample is 1e-8 (10 ns)
    // and x_realtime is 10 / 0.00441, about 2268.
    state.counters["per_sample"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(n / kRate, benchmark::Counter::kIsIterationInvariantRate);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

std::string CpuModel()
{
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test. The
    // first CPU listed stands for the machine.
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      // Steps over the colon and the space that follows it.
      return colon == std::string::npos ? line : line.substr(colon + 2);
    }
  }
  return "unknown CPU";
}

// /proc/loadavg's first three fields; how busy the machine was while the table was timed.
std::string LoadAverage()
{
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(file >> one >> five >> fifteen)) {
    return "unknown";
  }
  return one + ", " + five + ", " + fifteen;
}

std::string UtcNow()
{
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  // The _r form fills the caller's own tm instead of a shared static one.
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
  return text;
}

std::string Decibels(double db)
{
  // Catches the -HUGE_VAL that EffectDb returns when there is no energy to compare.
  if (!std::isfinite(db)) {
    return "silent";
  }
  char text[32];
  // Values that would round to zero are replaced by 0.0, so -0.03 prints as "+0.0 dB" and not
  // "-0.0 dB". A value of -24.26 prints as "-24.3 dB".
  std::snprintf(text, sizeof text, "%+.1f dB", std::abs(db) < 0.05 ? 0.0 : db);
  return text;
}

// Builds the whole document as one string, so stdout and the file get identical text. effects must
// run parallel to contestants, index by index, and each key must already be the full name under
// which the reporter stored the run.
std::string Table(const std::vector<Contestant>& contestants, const std::vector<Effect>& effects,
                  const Vexa::bench::RatioReporter& reporter)
{
  std::ostringstream t;
  t << "# Performance\n\n"
    << "VexaTintrel beside the fused floor (the same math as one loop) and Debian's peers, all driven by one\n"
    << "harness (`bench/compare`) in one run: 10 s of decaying tone bursts (peaks -6 to -45 dBFS, 0.3 s\n"
    << "each, 0.2 s gaps) over -55 dBFS noise, 44100 Hz, mono, 512-frame blocks, double samples in and out\n"
    << "for 64-bit plug-ins, float samples for 32-bit ones (the signal converted once, outside the timing).\n"
    << "Times are medians of 3 repetitions.\n"
    << "Compare ratios within one table only: another run, machine or load gives other absolute figures.\n\n"
    << "Regenerate with `./run compare` (writes this file); `./run bench` prints the same table last.\n\n"
    << "- Date: " << UtcNow() << "\n"
    << "- Machine: " << CpuModel() << ", " << std::thread::hardware_concurrency() << " hardware threads\n"
    << "- Compiler: g++ " << __VERSION__ << ", " << VEXA_BUILD_TYPE << " build\n"
    << "- Load average (1, 5, 15 min) at the start: " << LoadAverage() << "\n\n"
    << "Quiet parts: the noise between the bursts; loud parts: the bursts at -6 and -12 dBFS (output over\n"
    << "input energy, first 50 ms of each part left out). An expander at these settings lowers the quiet\n"
    << "parts and leaves the loud ones; a row with 0 dB on both did nothing.\n\n"
    << "| Plug-in | Format | ns/sample | x realtime | time / VexaTintrel 64-bit | quiet parts | loud parts | "
       "Settings |\n"
    << "|---|---|---:|---:|---:|---:|---:|---|\n";
  double ours = 0;
  // Divisor for the ratio column. If it is still zero when the rows are built, the ours > 0 test
  // leaves "n/a" there instead of dividing by it.
  reporter.Counter(contestants.front().key, "per_sample", ours);
  for (std::size_t i = 0; i < contestants.size(); ++i) {
    const Contestant& c = contestants[i];
    const Effect& e = effects[i];
    double per_sample = 0, x_realtime = 0;
    const bool timed =
        reporter.Counter(c.key, "per_sample", per_sample) && reporter.Counter(c.key, "x_realtime", x_realtime);
    // Timing and effect are reported independently: a row without timings keeps these placeholders
    // yet can still show its levels, and the reverse.
    char ns[32] = "n/a", xr[32] = "n/a", ratio[32] = "n/a";
    if (timed) {
      // The counter holds seconds, so 1e-8 prints as 10.00 ns. In the ratio column, 15 ns against
      // a reference of 10 ns prints as 1.50.
      std::snprintf(ns, sizeof ns, "%.2f", per_sample * 1e9);
      std::snprintf(xr, sizeof xr, "%.0f", x_realtime);
      if (ours > 0) {
        std::snprintf(ratio, sizeof ratio, "%.2f", per_sample / ours);
      }
    }
    t << "| " << c.name << " | " << c.format << " | " << ns << " | " << xr << " | " << ratio << " | "
      << (e.ok ? Decibels(e.quiet_db) : "n/a") << " | " << (e.ok ? Decibels(e.loud_db) : "n/a") << " | "
      << (e.ok ? c.settings : "not run: " + e.error) << " |\n";
  }
  return t.str();
}

}  // namespace

int main(int argc, char** argv)
{
  // --output FILE is ours; the rest goes to Google Benchmark.
  std::string output;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // A trailing --output without a file name falls through to the benchmark library, which
    // rejects it as unrecognized.
    if (std::string(argv[i]) == "--output" && i + 1 < argc) {
      output = argv[++i];
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  // Initialize removes the flags it knows from args and lowers count, so whatever remains after
  // the program name is an error.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    return 1;
  }

  // Must outlive RunSpecifiedBenchmarks and never be resized: the registered lambdas keep
  // references to its elements.
  const std::vector<Contestant> contestants = Contestants();
  std::vector<Effect> effects;
  for (const Contestant& c : contestants) {
    // The effects are measured here, while registering, so they are complete before any timing
    // starts. One entry is pushed per contestant even when the file is missing, which keeps the
    // two vectors aligned.
    effects.push_back(!c.needs.empty() && !std::filesystem::exists(c.needs)
                          ? Effect{false, "not installed: " + c.needs, 0, 0}
                          : MeasureEffect(c));
    // Wall time is the basis of the rates, so work a plug-in hands to other threads counts as
    // well. With aggregates only, the single repetitions are not reported, just their mean, median
    // and the like.
    benchmark::RegisterBenchmark(("compare/" + c.key).c_str(), [&c](benchmark::State& s) { Time(s, c); })
        ->Repetitions(3)
        ->ReportAggregatesOnly()
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  Vexa::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The reporter keys runs by name; the table by contestant.
  std::vector<Contestant> keyed = contestants;
  // Adds the prefix given at registration; without it Table would look up "VexaTintrel_64" while
  // the run is called "compare/VexaTintrel_64".
  for (Contestant& c : keyed) {
    c.key = "compare/" + c.key;
  }
  const std::string table = Table(keyed, effects, reporter);
  std::printf("\n%s", table.c_str());
  if (!output.empty()) {
    // The table has already gone to stdout, so an unusable path costs only the file copy and sets
    // exit status 1.
    std::ofstream file(output);
    file << table;
    if (!file) {
      std::fprintf(stderr, "bench_compare: cannot write %s\n", output.c_str());
      return 1;
    }
  }
  return 0;
}
