// vexa-render's own cost: a 60 s mono 48 kHz file rendered through the library the
// command runs (render_file), in several file formats. Counters per run:
//   realtime_x     audio seconds rendered per second of the render loop (read, process, write)
//   outside_share  the part of the loop spent outside the plug-in's process calls
//                  (file I/O and sample conversion), 0..1
//   setup_ms       loading the module, creating and configuring the instance

#include "cli/render/audio_file.h"
#include "cli/render/renderer.h"
#include "hosting/test_signal.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <filesystem>
#include <string>

namespace {

using namespace Vexa;

constexpr double kRate = 48000;
constexpr double kSeconds = 60;

struct Input
{
  const char* name;
  int format;
  const char* extension;  // the output's: the container is chosen by the name
};

constexpr Input kInputs[] = {
    {"wav-float32", SF_FORMAT_WAV | SF_FORMAT_FLOAT, ".wav"},
    {"wav-pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, ".wav"},
    {"flac-pcm24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, ".flac"},
};

std::filesystem::path work_dir()
{
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / "vexa-bench-render";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

std::filesystem::path input_file(const Input& in)
{
  const auto path = work_dir() / (std::string(in.name) + ".in");
  if (!std::filesystem::exists(path)) {
    const auto signal = hosting::make_test_signal(static_cast<std::size_t>(kSeconds * kRate), kRate);
    render::AudioWriter w(path, in.format, kRate, 1);
    w.write(signal.data(), static_cast<std::int64_t>(signal.size()));
    w.close();
  }
  return path;
}

void run(benchmark::State& state, const std::filesystem::path& bundle, const Input& in,
         const render::Settings& settings)
{
  if (!std::filesystem::exists(bundle)) {
    state.SkipWithError(("no plug-in at " + bundle.string()).c_str());
    return;
  }
  const auto input = input_file(in);
  const auto output = work_dir() / (std::string(in.name) + "-out" + in.extension);
  render::RenderOptions o;
  o.bundle = bundle;
  o.settings = settings;
  double audio = 0, loop = 0, plugin = 0, setup = 0;
  for (auto _ : state) {
    const render::RenderResult r = render::render_file(input, output, o);
    audio += r.audio_seconds;
    loop += r.loop_seconds;
    plugin += r.plugin_seconds;
    setup += r.setup_seconds;
  }
  state.counters["realtime_x"] = loop > 0 ? audio / loop : 0;
  state.counters["outside_share"] = loop > 0 ? (loop - plugin) / loop : 0;
  state.counters["setup_ms"] = 1000 * setup / static_cast<double>(state.iterations());
}

void BM_RenderVexaTintrel(benchmark::State& state)
{
  render::Settings s;
  s.preset = "Serial Expansion";
  s.sets = {{"Threshold", "-30"}};
  run(state, VEXA_BUNDLE_PATH, kInputs[state.range(0)], s);
  state.SetLabel(kInputs[state.range(0)].name);
}
BENCHMARK(BM_RenderVexaTintrel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_RenderZamGate(benchmark::State& state)
{
  render::Settings s;
  s.sets = {{"Threshold", "-30"}};
  run(state, "/usr/lib/vst3/ZamGate.vst3", kInputs[0], s);
  state.SetLabel(kInputs[0].name);
}
BENCHMARK(BM_RenderZamGate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
