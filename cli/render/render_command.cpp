/*
 * Turns the command line of vexa-render into jobs: listing parameters or presets, drawing a
 * transfer curve, rendering a file with optional level pictures, or writing a state file. parse()
 * fills a CommandLine and rejects contradictory options before a plug-in is loaded;
 * run_render_command() adds the bundle path and the warning sink, then runs the jobs. Several jobs
 * can share one call, and the two listings and the curve each load the plug-in for themselves.
 * Problems are reported by throwing, inside the body handed to cli::guarded_main.
 */
#include "cli/render/render_command.h"

#include "cli/command_line.h"
#include "cli/render/clap_rack.h"
#include "cli/render/interrupt_cleanup.h"
#include "cli/render/plots.h"
#include "cli/render/plugin_rack.h"
#include "cli/render/progress_bar.h"
#include "cli/render/renderer.h"
#include "cli/render/staged_output.h"
#include "cli/render/transfer_curve.h"
#include "cli/render/vstpreset.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Vexa::render {

namespace {

// A raw string, so its line breaks and indentation are printed as they stand here. Figures in the
// text, such as the 48 kHz of --curve, repeat constants like kRate by hand: change both together.
constexpr const char* kUsage = R"(usage: vexa-render [options] INPUT OUTPUT
       vexa-render --curve PNG [settings]
       vexa-render --list-params | --list-presets [--plugin BUNDLE]
       vexa-render [settings] --save-state FILE

Renders an audio file through a VST3 effect, loaded from its bundle as a DAW loads it,
or through a CLAP plug-in (--plugin NAME.clap).
A stereo INPUT goes through the class "VexaTintrel Stereo", linked: both channels get
the same gain, set by the louder one. A mono INPUT, a file of more channels, any other
plug-in (--plugin) and --dual-mono give each channel its own instance with the same
settings (dual mono). The output has the input's rate and channels, the container
OUTPUT's extension names and the input's encoding when that container holds it (else
the nearest one it holds, said on stderr).

Plug-in:
  --plugin BUNDLE      VST3 bundle (default: VexaTintrel.vst3 beside the build's cli/
                       directory, else ~/.vst3/VexaTintrel.vst3), or a CLAP plug-in
                       file NAME.clap: it takes --class (name or id), --preset, --set,
                       --bypass, --dual-mono and --sidechain as a bundle does; --state,
                       --save-state, --list-params and --list-presets are refused
  --class NAME         the class to render through (vexa-host info lists them); it
                       takes every channel at once where it can, else dual mono
  --dual-mono          one instance per channel, each on its own (a stereo INPUT then
                       goes through the mono class "VexaTintrel")
  --sidechain FILE     key the expander from FILE instead of INPUT: its rate must be
                       INPUT's; a shorter FILE goes on as silence (said on stderr).
                       A mono INPUT goes through "VexaTintrel Sidechain", a stereo
                       one through "VexaTintrel Stereo" (FILE mono or stereo); with
                       --dual-mono each channel is keyed from FILE's only channel or
                       from its channel of the same index. A channel count the class
                       cannot take is a wrong command line
Settings, applied in this order:
  --state FILE         load a .vstpreset
  --preset NAME|INDEX  a factory preset by name (any case) or index (see --list-presets)
  --set NAME=VALUE     a parameter by title (any case; for VexaTintrel also the panel's
                       captions "RMS", "Max reduc", "Make up") in its own units, e.g.
                       --set Threshold=-30 --set "Dry/Wet=0.5"; repeatable; values out
                       of range are clamped and reported
  --bypass             switch the plug-in's bypass parameter on
When VexaTintrel renders (not bypassed) at its default Threshold, 0 dB, and no --set
Threshold was given, a line on stderr says so.
Rendering:
  --block N            frames per process call, the host's maximum block (default 512)
  --precision 32|64    sample size handed to the plug-in (default 64)
  --format FORMAT      output encoding, or CONTAINER[:ENCODING]: containers wav, aiff,
                       flac, ogg, w64, rf64, caf, au; encodings pcm16, pcm24, pcm32,
                       float32, float64, vorbis, opus (e.g. float64, flac:pcm24). The
                       container is OUTPUT's extension (.wav, .aif/.aiff, .flac, .ogg,
                       .oga, .opus, .w64, .rf64, .caf, .au, ...); a --format container
                       that contradicts it is refused
  --no-dither          no dither: by default an integer output that keeps fewer bits
                       than the input (24-bit or float into 16-bit, float into 24-bit)
                       gets TPDF dither of one step, from a fixed seed, so renders
                       repeat; float outputs and equal depths are never dithered
  --report DIR         also write DIR/levels.png: input and output levels over time
                       (RMS in windows that fit the file: 10 ms, shorter for a short
                       file) with the threshold, and the gain change; for 2 to 8
                       channels also DIR/levels-chN.png, the same of channel N
  --save-state FILE    write the settings used as a .vstpreset (FILE ends in
                       .vstpreset; "-" is standard output; never INPUT or OUTPUT)
  --quiet              no warnings and no progress bar
Other:
  --curve PNG          draw the static transfer curve of the settings, measured with
                       steady sines through the plug-in (48 kHz); PNG ends in .png
  --list-params        titles, ranges, defaults, units and the values after the
                       settings given (e.g. --state FILE --list-params shows a preset)
  --list-presets       the factory presets
  --help, -h           this text
  --version            the version

The whole file is fed in blocks and nothing extra is drained. A plug-in that reports a
latency of L frames gets L zero frames after the input, and the first L output frames
are dropped, so the output lines up with the input and has its length.
OUTPUT needs an extension that names its container, or --format with a container.
INPUT "-" reads standard input (WAV and Ogg through a pipe); OUTPUT "-" writes standard
output in the input's container unless --format names one. Into a pipe, Ogg goes out as
it is rendered; every other container is spooled into a temporary file and copied out
complete, so its header holds the real length (and FLAC its MD5).
Metadata that libsndfile carries (title, artist and the other texts, cue points with
their labels, the broadcast chunk's description and time reference) goes into OUTPUT
when its container holds it; what it cannot hold is named on stderr.
The output is written to a temporary file beside OUTPUT and renamed when complete;
OUTPUT naming the input file is refused, and so is a read-only OUTPUT; a replaced OUTPUT
keeps its mode. An OUTPUT that is a symbolic link is written through: the file it
points to is replaced (atomically) and the link stays. Any signal that ends the program
(Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, ...) removes the temporary file.

Exit status: 0 done, 1 a failure while running (unreadable input, plug-in refused,
write failed), 2 a wrong command line (unknown option, parameter or preset, malformed
or unreadable value, missing argument).
)";

using cli::UsageError;

// What parse() read. The render member is handed whole to render_file() and rack_config(), while
// the other fields choose the jobs or are used up in this file. bundle stays empty without
// --plugin, which tells run_render_command() to fill in the default path. files keeps the plain
// arguments in the order given, INPUT before OUTPUT.
struct CommandLine
{
  RenderOptions render;
  std::optional<std::filesystem::path> bundle;
  std::vector<std::string> files;
  std::optional<std::filesystem::path> curve;
  std::optional<std::filesystem::path> report;
  bool list_params = false;
  bool list_presets = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Reads the arguments in one pass, then checks how they combine. A repeated option replaces its
// earlier value, except --set, which appends, so the parameter changes keep their command-line
// order. Help and version return ahead of the combination checks, but the loop has run to its end
// by then, so an unknown option beside --help still throws.
CommandLine parse(int argc, char** argv)
{
  CommandLine cl;
  cli::ArgumentReader args(argc, argv);
  while (args.next()) {
    const std::string& arg = args.current();
    if (!args.is_option()) {
      cl.files.push_back(arg);
    } else if (arg == "--plugin") {
      cl.bundle = args.value();
    } else if (arg == "--class") {
      cl.render.class_name = args.value();
    } else if (arg == "--dual-mono") {
      args.no_value();
      cl.render.dual_mono = true;
    } else if (arg == "--sidechain") {
      cl.render.sidechain = args.value();
    } else if (arg == "--preset") {
      cl.render.settings.preset = args.value();
    } else if (arg == "--set") {
      const cli::NameValue nv = cli::parse_name_value(args.value());
      cl.render.settings.sets.push_back({nv.name, nv.value});
    } else if (arg == "--state") {
      cl.render.settings.state = args.value();
    } else if (arg == "--save-state") {
      cl.render.save_state = args.value();
    } else if (arg == "--bypass") {
      args.no_value();
      cl.render.settings.bypass = true;
    } else if (arg == "--block") {
      // The lower limit keeps the block size above zero, as RackConfig::block requires; the upper
      // one, 1 << 20 = 1048576 frames, fits the cast to int.
      cl.render.block = static_cast<int>(cli::parse_integer(arg, args.value(), 1, 1 << 20));
    } else if (arg == "--precision") {
      const long bits = cli::parse_integer(arg, args.value(), 32, 64);
      // The call above is given only a range, so a number inside it such as 48 has to be refused
      // here.
      if (bits != 32 && bits != 64) {
        throw UsageError("--precision is 32 or 64, not " + std::to_string(bits));
      }
      cl.render.precision = bits == 64 ? hosting::Precision::Float64 : hosting::Precision::Float32;
      // Set for --precision 64 too, although that is the default: the fallback to 32-bit samples
      // depends on whether a width was asked for, not on which one.
      cl.render.precision_given = true;
    } else if (arg == "--format") {
      cl.render.format = args.value();
    } else if (arg == "--no-dither") {
      args.no_value();
      cl.render.no_dither = true;
    } else if (arg == "--report") {
      cl.report = args.value();
    } else if (arg == "--curve") {
      cl.curve = args.value();
    } else if (arg == "--list-params") {
      args.no_value();
      cl.list_params = true;
    } else if (arg == "--list-presets") {
      args.no_value();
      cl.list_presets = true;
    } else if (arg == "--quiet" || arg == "-q") {
      args.no_value();
      cl.quiet = true;
    } else if (cli::asks_for_help(arg)) {
      cl.help = true;
    } else if (arg == "--version") {
      cl.version = true;
    } else {
      throw UsageError("unknown option " + arg + " (see --help)");
    }
  }
  if (cl.help || cl.version) {
    return cl;
  }

  // Jobs that can do without INPUT and OUTPUT. --save-state is not among them and gets its own
  // test below, because it either stands alone or goes along with a render.
  const bool other_job = cl.curve || cl.list_params || cl.list_presets;
  // Past this test and the next, files holds either no name or exactly two. Later code relies on
  // that when it takes size() == 2 to mean a render and indexes entries 0 and 1.
  if (cl.files.size() == 1) {
    throw UsageError("missing OUTPUT after " + cl.files[0] + " (usage: vexa-render [options] INPUT OUTPUT)");
  }
  if (cl.files.size() > 2) {
    throw UsageError("too many file names: " + cl.files[2] + " (usage: vexa-render [options] INPUT OUTPUT)");
  }
  if (cl.files.empty() && !other_job && !cl.render.save_state) {
    throw UsageError("missing INPUT and OUTPUT (see --help)");
  }
  if (cl.report && cl.files.empty()) {
    throw UsageError("--report needs INPUT and OUTPUT to render");
  }
  if (cl.render.sidechain && cl.files.empty()) {
    throw UsageError("--sidechain needs INPUT and OUTPUT to render");
  }
  if (cl.curve && cli::lower(cl.curve->extension().string()) != ".png") {
    throw UsageError("--curve " + cl.curve->string() + ": the curve is a PNG picture; give it a name ending in .png");
  }
  if (const auto& state = cl.render.save_state) {
    // The dash has no extension and needs its own exemption. The suffix is compared in lower case,
    // so NAME.VSTPRESET passes as well.
    if (*state != "-" && cli::lower(state->extension().string()) != ".vstpreset") {
      throw UsageError("--save-state " + state->string() +
                       ": a preset file's name ends in .vstpreset (or give - for standard output)");
    }
    // Preset bytes and audio in one stream could not be told apart by the reader. With a named
    // OUTPUT, or with no files at all, the dash is accepted.
    if (*state == "-" && cl.files.size() == 2 && cl.files[1] == "-") {
      throw UsageError("--save-state - and OUTPUT - would both go to standard output");
    }
  }
  // Looks at an explicit --plugin only: the default path is not filled in yet, and it names a
  // .vst3 bundle anyway. The racks below depend on this refusal, because PluginRack::instance()
  // throws for a CLAP plug-in.
  if (cl.bundle && is_clap_file(*cl.bundle)) {
    // A CLAP plug-in has parameters and presets of its own kind, and no .vstpreset state.
    const std::pair<bool, const char*> refused[] = {{cl.render.settings.state.has_value(), "--state"},
                                                    {cl.render.save_state.has_value(), "--save-state"},
                                                    {cl.list_params, "--list-params"},
                                                    {cl.list_presets, "--list-presets"}};
    // The first match in table order is the one reported, whatever the order typed: --list-presets
    // --state FILE complains about --state.
    for (const auto& [given, option] : refused) {
      if (given) {
        throw UsageError(std::string(option) + " applies to a VST3 bundle, not to a CLAP plug-in (" +
                         cl.bundle->string() + ")");
      }
    }
  }
  // What --format and OUTPUT's name say is checked here, before any file is opened: a
  // word no format has, an extension no container has, or the two contradicting each
  // other is a wrong command line. (Any input does for the check: only the input's
  // encoding depends on it.)
  try {
    // Called only for what it throws. The format returned is dropped, and the text of --format
    // travels on unchanged in cl.render.
    if (cl.files.size() == 2) {
      choose_output_format(cl.files[1], cl.render.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    } else if (!cl.render.format.empty()) {
      parse_format_request(cl.render.format);
    }
  } catch (const std::invalid_argument& e) {
    // Rethrown as a usage error, so that a bad format counts as a wrong command line (exit status
    // 2 in the usage text) and not as a failure while running.
    throw UsageError(e.what());
  }
  return cl;
}

// Prints index and name, either of which --preset accepts. The index is padded to three columns,
// which keeps the names aligned up to 999. Having no presets is an ordinary answer on standard
// output, not an error.
void print_presets(hosting::Plugin& plugin)
{
  const auto presets = factory_presets(plugin);
  if (presets.empty()) {
    std::printf("\"%s\" has no factory presets\n", plugin.class_info().name.c_str());
    return;
  }
  for (const auto& p : presets) {
    std::printf("%3d  %s\n", p.index, p.name.c_str());
  }
}

/// Advice that works for this container: float samples where it holds them, else a
/// container that does.
std::string clipping_advice(int format)
{
  if (holds_float(format)) {
    return "use --format float32 to keep them";
  }
  // The mask strips the encoding and byte-order bits, leaving the container alone to be named:
  // SF_FORMAT_FLAC | SF_FORMAT_PCM_16 becomes SF_FORMAT_FLAC.
  return describe_format(format & SF_FORMAT_TYPEMASK) + " holds no float samples: render to a .wav name to keep them";
}

/// The rate of the racks that list, draw or save without an input file to set one.
constexpr double kRate = 48000;

/// --list-params: the values after the settings given, applied in the render's order.
void list_parameters(const CommandLine& cl, const Warn& warn)
{
  // A full rack instead of load_plugin(), because its constructor applies the settings, and the
  // listing has to show the values they lead to. One channel is enough, since a single instance is
  // read.
  PluginRack rack(rack_config(cl.render, kRate, 1), cl.render.settings, warn);
  // In VST3 the titles, ranges and value texts belong to the edit controller, so without one there
  // is nothing to list.
  if (!rack.instance(0).controller()) {
    throw std::runtime_error("\"" + rack.plugin_name() + "\" has no edit controller");
  }
  for (const auto& line : parameter_listing(rack.instance(0))) {
    std::printf("%s\n", line.c_str());
  }
}

// Measures through a one-channel rack configured like the listing's, using the block size from
// --block. The settings are already in force when the rack is built, so the curve, the threshold
// and the caption all describe the same state.
void draw_curve(const CommandLine& cl, const Warn& warn)
{
  PluginRack rack(rack_config(cl.render, kRate, 1), cl.render.settings, warn);
  // Empty when the plug-in has no parameter of that title, as may happen with --plugin; the
  // picture function receives the empty value as it is.
  const std::optional<double> threshold = rack.plain("Threshold");
  const auto curve = measure_transfer_curve(rack, kRate, cl.render.block);
  write_transfer_curve_png(
      *cl.curve, curve, threshold, rack.plugin_name() + " \u2014 static transfer curve",
      rack.settings_text() + "  \u00b7  steady 1 kHz sines, 48 kHz  \u00b7  " + rack.values_text());
}

// Stores the state the settings lead to, without any audio: building the rack applies them, and
// the first instance is then captured. A render does not come through here, since its --save-state
// path travels inside cl.render.
void save_state_only(const CommandLine& cl, const Warn& warn)
{
  PluginRack rack(rack_config(cl.render, kRate, 1), cl.render.settings, warn);
  write_preset(*cl.render.save_state, capture_preset(rack.instance(0)));
}

}  // namespace

// Runs the jobs in a fixed order, however the options were typed: parameter listing, preset
// listing, curve, then the render or, without files, the state file. When a job throws, the later
// ones are skipped, while whatever earlier ones printed or wrote remains.
int run_render_command(int argc, char** argv)
{
  // Comes before all other work, so that the clean-up on signals is in place by the time a
  // temporary file exists.
  remove_temporaries_on_interrupt();
  return cli::guarded_main("vexa-render", [&] {
    CommandLine cl = parse(argc, argv);
    if (cl.help) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (cl.version) {
      std::printf("%s\n", cli::version_line("vexa-render").c_str());
      return 0;
    }

    const bool quiet = cl.quiet;
    // The one sink for warnings from the racks, the renderer and this function. The flag is
    // captured by value, so copies of the callable, like the one in cl.render.warn, hold no
    // reference to a local. Errors are thrown instead of sent here, and --quiet does not suppress
    // them.
    const Warn warn = [quiet](const std::string& message) {
      if (!quiet) {
        std::fprintf(stderr, "vexa-render: %s\n", message.c_str());
      }
    };
    // Has to precede the jobs, which take the bundle path from cl.render. default_bundle() is
    // consulted only when --plugin was not given.
    cl.render.bundle = cl.bundle ? *cl.bundle : default_bundle();
    cl.render.warn = warn;

    if (cl.list_params) {
      list_parameters(cl, warn);
    }
    if (cl.list_presets) {
      // A bare instance will do: the preset list does not depend on the settings, so --set,
      // --state and --preset play no part in this listing.
      auto plugin = load_plugin(cl.render.bundle, cl.render.class_name);
      print_presets(*plugin);
    }
    if (cl.curve) {
      // The curve is written before the render reads anything, so a PNG path that is really the
      // input would destroy it first. Entry 0 is INPUT and entry 1 OUTPUT; without files the loop
      // does nothing.
      for (std::size_t i = 0; i < cl.files.size(); ++i) {
        if (same_file(*cl.curve, cl.files[i])) {
          throw std::runtime_error("--curve " + cl.curve->string() + " is " + (i == 0 ? "the input file" : "OUTPUT") +
                                   "; refusing to overwrite it");
        }
      }
      draw_curve(cl, warn);
    }

    if (cl.files.size() == 2) {
      // Done ahead of the render, so an unusable directory is reported before time is spent on a
      // long file.
      if (cl.report) {
        std::error_code ec;
        // The error code keeps this call from throwing and is not looked at. The test that follows
        // decides: a directory that already exists passes, a plain file of that name does not.
        std::filesystem::create_directories(*cl.report, ec);
        if (!std::filesystem::is_directory(*cl.report)) {
          throw std::runtime_error("cannot make the report directory " + cl.report->string());
        }
      }
      // Filled by the first progress call, which brings the total and the rate. Being a local of
      // this block, it is also destroyed, and its line erased, when an exception from
      // render_file() unwinds through here.
      std::optional<ProgressBar> bar;
      // Level traces are needed for a report alone. The code after the render dereferences them
      // only where cl.report is set, so the two conditions must stay the same.
      cl.render.trace_levels = cl.report.has_value();
      // Refers to bar and quiet by reference. cl.render outlives bar, so this callable must not be
      // invoked once the block has ended.
      cl.render.progress = [&](std::int64_t done, std::int64_t total, double rate) {
        if (!bar) {
          bar.emplace(total, rate, !quiet);
        }
        bar->update(done);
      };
      const RenderResult r = render_file(cl.files[0], cl.files[1], cl.render);
      // Erases the bar before the warnings are printed; it ends without a line break, so they
      // would otherwise run on behind it.
      bar.reset();
      if (r.clipped > 0) {
        warn(std::to_string(r.clipped) + " samples went beyond full scale and were clipped in the " +
             describe_format(r.output_format) + " output (" + clipping_advice(r.output_format) + ")");
      }
      // With fewer than two level values there is no line to draw. That is only a warning: the
      // audio has been rendered, and the command still returns 0. cl.report is tested first
      // because the levels are dereferenced right after it.
      if (cl.report && r.input_levels->powers().size() < 2) {
        warn("--report: " + std::filesystem::path(cl.files[0]).filename().string() + " has " +
             std::to_string(r.frames_read) + " frames, too few for a level picture; " +
             (*cl.report / "levels.png").string() + " not written");
      } else if (cl.report) {
        const std::string title = r.plugin_name + " \u2014 " + std::filesystem::path(cl.files[0]).filename().string();
        char detail[160];
        // A stereo file at 48 kHz with default options and one linked instance gives "64-bit,
        // 512-frame blocks, 48000 Hz, 2 channels linked" after the separator. A mono file stops at
        // "1 channel", where linking has no meaning. Text beyond the buffer would be cut, not
        // overrun it.
        std::snprintf(detail, sizeof detail, "  \u00b7  %d-bit, %d-frame blocks, %.0f Hz, %d channel%s%s",
                      r.precision == hosting::Precision::Float64 ? 64 : 32, cl.render.block, r.input.sample_rate,
                      r.input.channels, r.input.channels == 1 ? "" : "s",
                      r.input.channels == 1 ? ""
                      : r.linked            ? " linked"
                                            : " dual mono");
        // Stays empty without --sidechain, so it can be appended in either case. A mono key.wav
        // adds "keyed from key.wav (1 channel)".
        std::string keyed;
        if (cl.render.sidechain) {
          keyed = "  \u00b7  keyed from " + cl.render.sidechain->filename().string() + " (" +
                  std::to_string(r.key_channels) + (r.key_channels == 1 ? " channel)" : " channels)");
        }
        // The output trace is passed by address and belongs to r, which lives until the end of
        // this block.
        write_levels_png(*cl.report / "levels.png", *r.input_levels, {{"output", &*r.output_levels}}, r.threshold_db,
                         title, r.settings + detail + keyed + "  \u00b7  " + r.values);
        // A picture per channel as well: what linking or keying does to each one.
        for (std::size_t c = 0; c < r.channel_input_levels.size(); ++c) {
          // File names count from 1, so c = 0 writes levels-ch1.png. The loop runs over the input
          // traces and uses the same index for the output ones, so both vectors must have the same
          // length; when they are empty, no channel pictures are written.
          const std::string n = std::to_string(c + 1);
          write_levels_png(*cl.report / ("levels-ch" + n + ".png"), r.channel_input_levels[c],
                           {{"output", &r.channel_output_levels[c]}}, r.threshold_db, title + ", channel " + n,
                           r.settings + detail + keyed + "  \u00b7  " + r.values);
        }
      }
    } else if (cl.render.save_state) {
      save_state_only(cl, warn);
    }
    return 0;
  });
}

}  // namespace Vexa::render
