/*
 * Parses the command line, writes the synthetic signal to disk and renders that file twice,
 * changing only the preset between the runs. A separate rack, configured like the first render, is
 * then measured for the transfer curve. The level traces and timings held in the two render
 * results feed the level picture and the printed table. Order matters: the input file has to exist
 * before the renders, and one options object is reused and modified, so its preset is set before
 * each use.
 */
#include "cli/render/demo_command.h"

#include "cli/command_line.h"
#include "cli/render/audio_file.h"
#include "cli/render/demo_signal.h"
#include "cli/render/interrupt_cleanup.h"
#include "cli/render/level_trace.h"
#include "cli/render/plots.h"
#include "cli/render/plugin_rack.h"
#include "cli/render/renderer.h"
#include "cli/render/staged_output.h"
#include "cli/render/transfer_curve.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace Vexa::render {

namespace {

constexpr double kRate = 48000;
constexpr double kSeconds = 10;
// Used both as the preset to load and as the label in the plot and the table, so the text has to
// match the plug-in's preset name.
constexpr const char* kSerial = "Serial Expansion";
constexpr const char* kParallel = "Parallel Expansion";

struct DemoOptions
{
  std::filesystem::path out = "demo-out";
  // Empty means default_bundle() is used.
  std::optional<std::filesystem::path> bundle;
  double threshold_db = -30;
  bool help = false;
  bool version = false;
};

constexpr const char* kHelp = R"(usage: vexa-demo [--out DIR] [--plugin BUNDLE] [--threshold DB]

Renders a built-in 10 s test signal through the plug-in with its factory presets
"Serial Expansion" and "Parallel Expansion" and writes DIR/input.wav, serial.wav,
parallel.wav, transfer-curve.png and levels.png.
  --out DIR          where to write (default ./demo-out)
  --plugin BUNDLE    the VST3 bundle (default: the one built beside vexa-demo)
  --threshold DB     the Threshold of both renders (default -30)
  --help, -h         this text
  --version          the version

Exit status: 0 done, 1 a failure while running, 2 a wrong command line.
)";

// Help and version only set flags, so a bad argument after them still throws. A repeated option
// keeps its last value.
DemoOptions parse(int argc, char** argv)
{
  DemoOptions o;
  cli::ArgumentReader args(argc, argv);
  while (args.next()) {
    const std::string& arg = args.current();
    if (!args.is_option()) {
      throw cli::UsageError("unexpected argument " + arg + " (see --help)");
    } else if (arg == "--out") {
      o.out = args.value();
    } else if (arg == "--plugin") {
      o.bundle = args.value();
    } else if (arg == "--threshold") {
      o.threshold_db = cli::parse_number(arg, args.value(), -1000, 1000);
    } else if (cli::asks_for_help(arg)) {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else {
      throw cli::UsageError("unknown option " + arg + " (see --help)");
    }
  }
  return o;
}

void write_input(const std::filesystem::path& path, const std::vector<double>& signal)
{
  StagedOutput staged(path);
  // Float samples in a WAV with the extensible header (what sox expects for float);
  // the renders keep it.
  AudioWriter writer(staged.temporary(), SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, kRate, 1);
  writer.write(signal.data(), static_cast<std::int64_t>(signal.size()));
  // Closed before the commit, so that the file is complete when it takes its final name.
  writer.close();
  staged.commit();
}

// Levels at or below kFloorDb print as silence; others get one decimal in a six-character field,
// e.g. -30.04 gives " -30.0 dBFS".
std::string db(double v)
{
  char buf[32];
  if (v <= kFloorDb) {
    return "  silence";
  }
  std::snprintf(buf, sizeof buf, "%6.1f dBFS", v);
  return buf;
}

void row(const char* name, const LevelSummary& s, const std::string& extra)
{
  std::printf("  %-20s %s   %s   %s\n", name, db(s.floor_db).c_str(), db(s.peak_db).c_str(), extra.c_str());
}

}  // namespace

int run_demo_command(int argc, char** argv)
{
  // Comes first, so the handlers are in place before any temporary file exists.
  remove_temporaries_on_interrupt();
  return cli::guarded_main("vexa-demo", [&] {
    const DemoOptions o = parse(argc, argv);
    if (o.help) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (o.version) {
      std::printf("%s\n", cli::version_line("vexa-demo").c_str());
      return 0;
    }

    std::error_code ec;
    // The error code keeps this call from throwing; the directory check below decides, so an
    // existing directory is accepted and a failure gets the message here.
    std::filesystem::create_directories(o.out, ec);
    if (!std::filesystem::is_directory(o.out)) {
      throw std::runtime_error("cannot make the output directory " + o.out.string());
    }

    const std::vector<double> signal = make_demo_signal(kRate, kSeconds);
    const auto input = o.out / "input.wav";
    write_input(input, signal);

    char threshold_text[32];
    // %g keeps six significant digits, so -30.12345 is passed to the plug-in as -30.1235.
    std::snprintf(threshold_text, sizeof threshold_text, "%g", o.threshold_db);
    RenderOptions ro;
    ro.bundle = o.bundle ? *o.bundle : default_bundle();
    // The plot and the table dereference the level traces without a check, so both renders have to
    // record them.
    ro.trace_levels = true;
    // The two renders and the curve apply the same settings: each warning is said once.
    auto said = std::make_shared<std::set<std::string>>();
    // Copies of this callback share one set through the shared_ptr, and insert reports true only
    // for a message not seen before.
    ro.warn = [said](const std::string& m) {
      if (said->insert(m).second) {
        std::fprintf(stderr, "vexa-demo: %s\n", m.c_str());
      }
    };
    // Stays in the settings while the preset changes, so both renders and the curve ask for the
    // same Threshold.
    ro.settings.sets.push_back({"Threshold", threshold_text});

    ro.settings.preset = kSerial;
    const RenderResult serial = render_file(input, o.out / "serial.wav", ro);
    ro.settings.preset = kParallel;
    const RenderResult parallel = render_file(input, o.out / "parallel.wav", ro);

    // The preset was left at the parallel one; it is set back so that the curve matches the serial
    // settings and values quoted in its caption.
    ro.settings.preset = kSerial;
    PluginRack rack(rack_config(ro, kRate, 1), ro.settings, ro.warn);
    // The Threshold in force (a value out of range was clamped, and said so).
    const std::optional<double> threshold = rack.plain("Threshold");
    // Without a readable value the text keeps the requested threshold, and the plots receive an
    // empty optional.
    if (threshold) {
      std::snprintf(threshold_text, sizeof threshold_text, "%g", *threshold);
    }
    const auto curve = measure_transfer_curve(rack, kRate, ro.block);
    write_transfer_curve_png(o.out / "transfer-curve.png", curve, threshold,
                             rack.plugin_name() + " \u2014 static transfer curve",
                             serial.settings + "  \u00b7  steady 1 kHz sines, 48 kHz  \u00b7  " + serial.values);
    // The traces are passed as pointers into the two results, which outlive the call. The
    // precision, block size and rate in the caption are literal text, not read from ro.
    write_levels_png(o.out / "levels.png", *serial.input_levels,
                     {{kSerial, &*serial.output_levels}, {kParallel, &*parallel.output_levels}}, threshold,
                     serial.plugin_name + " \u2014 demo signal, both factory presets",
                     std::string("Threshold ") + threshold_text + " dB  \u00b7  64-bit, 512-frame blocks, 48 kHz");

    // The share is plug-in time over loop time, e.g. 0.05 s of 0.2 s prints 25%; a loop time of
    // zero prints 0% instead of dividing by it.
    const auto rtf = [](const RenderResult& r) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "%.0fx realtime (%.0f%% of it in the plug-in)", r.realtime_factor(),
                    r.loop_seconds > 0 ? 100.0 * r.plugin_seconds / r.loop_seconds : 0.0);
      return std::string(buf);
    };
    std::printf("%s demo: %.0f s of drum hits and a sustained tone over a %.0f dBFS noise floor, %.0f kHz mono\n",
                serial.plugin_name.c_str(), kSeconds, kDemoNoiseFloorDb, kRate / 1000);
    std::printf("Each factory preset with Threshold %s dB (64-bit, 512-frame blocks):\n\n", threshold_text);
    std::printf("  %-20s %-11s   %-11s   %s\n", "", "noise floor", "peak", "render speed");
    // Both renders read the same file, so the serial result's input trace serves for the input
    // row.
    row("input", summarize(*serial.input_levels), "");
    row(kSerial, summarize(*serial.output_levels), rtf(serial));
    row(kParallel, summarize(*parallel.output_levels), rtf(parallel));
    std::printf("\n  noise floor: the 10th percentile of 10 ms RMS windows; peak: the largest sample\n\n");
    const std::string dir = o.out.string();
    std::printf("Wrote %s/: input.wav, serial.wav, parallel.wav, transfer-curve.png, levels.png\n", dir.c_str());
    return 0;
  });
}

}  // namespace Vexa::render
