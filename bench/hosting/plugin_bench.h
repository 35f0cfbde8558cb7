#pragma once

// Times a VST3 plug-in's process through our host on the shared test signal, so any
// benchmark can compare plug-ins on the same input in one run:
//   BENCHMARK_CAPTURE(bench_plugin_process, zamgate_512, "/usr/lib/vst3/ZamGate.vst3",
//                     Vexa::hosting::Precision::Float32, 512);
// Reports items = frames (so items_per_second is samples per second) and the counter
// per_sample (time per sample).

#include "hosting/module.h"
#include "hosting/plugin.h"
#include "hosting/test_signal.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace Vexa::hosting {

/// Loads `bundle`, sets it up at 44100 Hz for `block` frames in `precision`, and times the
/// double mono helper over one second of make_test_signal, looped. Setup and signal
/// generation are outside the timed loop.
inline void bench_plugin_process(benchmark::State& state, const std::string& bundle, Precision precision, int block)
{
  if (!std::filesystem::exists(bundle)) {
    state.SkipWithError(("not installed: " + bundle).c_str());
    return;
  }
  try {
    const double rate = 44100;
    Plugin plugin(Module::load(bundle));
    plugin.setup(rate, block, precision);
    const auto signal = make_test_signal(static_cast<std::size_t>(rate), rate);
    std::vector<double> out(static_cast<std::size_t>(block));
    const std::size_t blocks = signal.size() / static_cast<std::size_t>(block);
    std::size_t next = 0;
    for (auto _ : state) {
      plugin.process(signal.data() + next * static_cast<std::size_t>(block), out.data(), block);
      benchmark::DoNotOptimize(out.data());
      next = (next + 1) % blocks;
    }
    const auto frames = static_cast<double>(state.iterations()) * block;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    // Seconds per frame; the console shows it with an SI prefix, e.g. "112ns".
    state.counters["per_sample"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace Vexa::hosting
