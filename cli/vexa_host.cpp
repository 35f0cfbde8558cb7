// vexa-host: inspect and time a VST3 module or a CLAP plug-in through our own host, and draw
// its editor.
// See kHelp below (vexa-host --help).

#include "clap/latency.h"
#include "cli/command_line.h"
#include "cli/editor_window.h"
#include "cli/module_info.h"
#include "cli/render/demo_signal.h"
#include "hosting/clap_plugin.h"
#include "hosting/module.h"
#include "hosting/plugin.h"
#include "hosting/png_file.h"
#include "hosting/test_signal.h"
#include "hosting/text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Vexa;
using namespace Vexa::hosting;
using cli::UsageError;

// The parsed command line, filled by parse and read by the command functions. For the numeric
// options and the mode, the defaults also serve as the mark of an option that was not given: parse
// compares against 512, 2.0, 44100, 1e-9 and 1.0 to find options that do not belong to the
// command. A default changed here must be changed in those tests as well.
struct Options
{
  std::string command;
  std::string bundle;
  std::string class_name;
  int block = 512;
  double seconds = 2.0;
  int precision = 0;                                      // 0: 64-bit when the plug-in supports it, else 32-bit
  std::string png;                                        // snapshot
  std::vector<std::pair<std::string, std::string>> sets;  // snapshot, render: title, value text
  std::string in, out;                                    // render, compare: the two files
  // -1 means no preset was asked for, since 0 is a valid preset number.
  int preset = -1;                                        // render
  double rate = 44100;                                    // render
  vst3::int32 mode = vst3::kOffline;                      // render: the process mode
  double tolerance = 1e-9;                                // compare
  // When empty, the time limit alone closes the editor.
  std::string until;                                      // edit
  bool snapshots = false;                                 // moduleinfo
  // When empty, write_module_info uses this tool's own version.
  std::string module_version;                             // moduleinfo
  double scale = 1.0;                                     // snapshot, edit: the editor's content scale
  bool help = false;
  bool version = false;
};

constexpr const char* kUsage =
    "usage: vexa-host info|bench BUNDLE [options] | vexa-host render BUNDLE IN.raw OUT.raw [options]"
    " | vexa-host demo-signal OUT.raw | vexa-host compare A.raw B.raw [options]"
    " | vexa-host snapshot BUNDLE PNG [options] (see --help)";

constexpr const char* kHelp = R"(usage: vexa-host info BUNDLE [--class NAME]
       vexa-host bench BUNDLE [--block N] [--seconds S] [--precision 32|64] [--class NAME]
       vexa-host render BUNDLE IN.raw OUT.raw [--set NAME=VALUE ...] [--preset N] [--rate HZ]
                        [--block N] [--precision 32|64] [--mode MODE] [--class NAME]
       vexa-host demo-signal OUT.raw
       vexa-host compare A.raw B.raw [--tolerance REL]    (or A.png B.png)
       vexa-host snapshot BUNDLE PNG [--scale F] [--set NAME=VALUE ...] [--class NAME]
       vexa-host edit BUNDLE [--scale F] [--seconds S] [--until FILE] [--set NAME=VALUE ...]
                      [--class NAME]
       vexa-host moduleinfo BUNDLE [--snapshots] [--module-version V]

Loads a VST3 module from its bundle (or a CLAP plug-in file, NAME.clap) the way a DAW
does, through our own host; for a .clap the host is strict and a broken CLAP rule fails
the command. --class takes a CLAP plug-in's name or id.
  info      the factory, its classes, and an instance's buses, parameters and programs
            for every class (for the --class one only when given); for a .clap its
            plug-ins, one instance's ports, parameters and presets, and the scan's times
  bench     times the process call on a looped test signal at 44.1 kHz
  render    processes a raw file (mono 64-bit little-endian floats) as fast as it can,
            offline unless --mode says otherwise; the settings go with the first block,
            as a DAW sends a project's values
  demo-signal  writes the 10 s demo signal at 48 kHz (as vexa-demo uses it) as a raw file
  compare   the largest difference between two raw renders, absolute and relative to
            the larger sample (pairs both below 1e-12 count as equal); exit status 1
            when the relative one exceeds --tolerance (default 1e-9). Two .png files are
            compared pixel by pixel: exit status 1 when a colour channel differs by more
            than --tolerance (so by default when any pixel differs)
  snapshot  opens the plug-in's editor in a window of the host's (X11: on $DISPLAY or,
            when that is unset, on an Xvfb of its own; Windows: a top-level window) and
            writes what the window shows as a PNG
  edit      opens the editor as snapshot does (printing "editor open" once it shows) for
            --seconds (default 2) or until --until's FILE exists, then prints the edits it
            reported to the host (beginEdit, performEdit, endEdit), every parameter's
            value text and, on Windows, the window classes seen inside the parent window
            and holding the keyboard focus ("window C", "focus C")
  moduleinfo  writes BUNDLE/Contents/Resources/moduleinfo.json from the loaded module, as
            VST3 hosts read it to list the classes without loading the binary: the
            factory's information and every class in factory order, each with the editor
            snapshots of its class ID in Contents/Resources/Snapshots; with --snapshots it
            first draws those anew: <CID>_snapshot.png for each audio module class with
            an editor (the editor as it opens, as snapshot draws it), and
            <CID>_snapshot_2.0x.png when the editor draws itself at content scale 2

Options:
  --class NAME         the class to instantiate (default: the first audio module class)
  --block N            bench, render: frames per process call (default 512)
  --preset N           render: recall factory preset N first (through the preset parameter)
  --rate HZ            render: the sampling rate (default 44100)
  --mode MODE          render: the process mode the host sets up, offline (the default),
                       realtime or prefetch (a DAW's real-time bounce)
  --tolerance REL      compare: the largest relative difference that passes
  --until FILE         edit: close the editor as soon as FILE exists
  --scale F            snapshot, edit: the editor's content scale, 1 to 3 (default 1), given
                       to the view (setContentScaleFactor) before its size is asked
  --seconds S          bench: how long to time; edit: how long the editor stays open
                       (default 2)
  --precision 32|64    bench, render: sample size (bench: default 64-bit when the
                       plug-in has it; render: default 64)
  --set NAME=VALUE     snapshot, edit, render: a parameter by title and a value text the plug-in
                       reads, e.g. --set Power=25; repeatable
  --snapshots          moduleinfo: draw the snapshots first (replacing the old ones)
  --module-version V   moduleinfo: the Version written (default this tool's version)
  --help, -h           this text
  --version            the version

Exit status: 0 done, 1 a failure while running (the module cannot be loaded, a
parameter or value is refused, the PNG cannot be written), 2 a wrong command line.
)";

// Works in two passes. The first collects options and operands in whatever order they come; the
// second knows the command, assigns the operands to fields and refuses options that the command
// does not use. Errors in the command line are thrown as UsageError.
Options parse(int argc, char** argv)
{
  Options o;
  std::vector<std::string> operands;
  cli::ArgumentReader args(argc, argv);
  while (args.next()) {
    const std::string& arg = args.current();
    if (!args.is_option()) {
      operands.push_back(arg);
    } else if (cli::asks_for_help(arg)) {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--class") {
      o.class_name = args.value();
    } else if (arg == "--set") {
      const cli::NameValue nv = cli::parse_name_value(args.value());
      o.sets.emplace_back(nv.name, nv.value);
    } else if (arg == "--block") {
      o.block = static_cast<int>(cli::parse_integer(arg, args.value(), 1, 1 << 20));
    } else if (arg == "--precision") {
      // The reader accepts the whole range from 32 to 64, so the test below has to refuse values
      // in between, such as 48.
      o.precision = static_cast<int>(cli::parse_integer(arg, args.value(), 32, 64));
      if (o.precision != 32 && o.precision != 64) {
        throw UsageError("--precision is 32 or 64, not " + std::to_string(o.precision));
      }
    } else if (arg == "--preset") {
      o.preset = static_cast<int>(cli::parse_integer(arg, args.value(), 0, 1 << 20));
    } else if (arg == "--rate") {
      // The rate is a real number and may be fractional; the upper bound is 4194304 Hz.
      o.rate = cli::parse_number(arg, args.value(), 1, 1 << 22);
    } else if (arg == "--mode") {
      const std::string mode = cli::lower(args.value());
      if (mode == "offline") {
        o.mode = vst3::kOffline;
      } else if (mode == "realtime") {
        o.mode = vst3::kRealtime;
      } else if (mode == "prefetch") {
        o.mode = vst3::kPrefetch;
      } else {
        throw UsageError("--mode is offline, realtime or prefetch, not " + mode);
      }
    } else if (arg == "--until") {
      o.until = args.value();
    } else if (arg == "--tolerance") {
      o.tolerance = cli::parse_number(arg, args.value(), 0, 1e300);
    } else if (arg == "--scale") {
      o.scale = cli::parse_number(arg, args.value(), 1, 3);
    } else if (arg == "--seconds") {
      o.seconds = cli::parse_number(arg, args.value(), 0.001, 3600);
    } else if (arg == "--snapshots") {
      // This option is a plain switch, so the reader is told that no value may be attached to it.
      args.no_value();
      o.snapshots = true;
    } else if (arg == "--module-version") {
      o.module_version = args.value();
    } else {
      throw UsageError("unknown option " + arg + " (see --help)");
    }
  }
  // Returns before the operands are looked at, so that --help and --version work without a
  // command. The remaining fields may then be unset, and main tests these two flags before it uses
  // anything else.
  if (o.help || o.version) {
    return o;
  }
  if (operands.empty()) {
    throw UsageError(kUsage);
  }
  o.command = operands[0];
  // main relies on this list: a name that passes here but has no branch there would end up in the
  // bench command.
  const std::vector<std::string> commands = {"info",    "bench",    "render", "demo-signal",
                                             "compare", "snapshot", "edit",   "moduleinfo"};
  if (std::find(commands.begin(), commands.end(), o.command) == commands.end()) {
    throw UsageError("unknown command \"" + o.command +
                     "\" (use info, bench, render, demo-signal, compare, snapshot, edit or moduleinfo)");
  }
  if ((o.snapshots || !o.module_version.empty()) && o.command != "moduleinfo") {
    throw UsageError("--snapshots and --module-version are options of moduleinfo, not of " + o.command);
  }
  // The number counts the command word itself: render needs 4, namely the command, the bundle, the
  // input and the output. The message below therefore reports one less.
  const std::size_t wanted = o.command == "render" ? 4 : o.command == "snapshot" || o.command == "compare" ? 3 : 2;
  if (operands.size() < wanted) {
    throw UsageError(o.command + " needs " + std::to_string(wanted - 1) + " operand" + (wanted > 2 ? "s" : "") + " (" +
                     kUsage + ")");
  }
  if (operands.size() > wanted) {
    throw UsageError("too many arguments: " + operands[wanted] + " (" + kUsage + ")");
  }
  // Set for every command, although for compare and demo-signal the first operand is a data file.
  // main excludes those two before it looks for a .clap ending here.
  o.bundle = operands[1];
  if (o.command == "snapshot") {
    o.png = operands[2];
  } else if (o.command == "render") {
    o.in = operands[2];
    o.out = operands[3];
  } else if (o.command == "compare") {
    // Both fields name files to be read here; compare writes nothing to `out`.
    o.in = operands[1];
    o.out = operands[2];
  } else if (o.command == "demo-signal") {
    o.out = operands[1];
  }
  const bool renders = o.command == "render";
  // The time limit belongs to bench and edit, while the block size and precision belong to bench
  // and render, so the two groups are tested separately.
  if ((o.seconds != 2.0 && o.command != "bench" && o.command != "edit") ||
      ((o.block != 512 || o.precision != 0) && o.command != "bench" && !renders)) {
    throw UsageError(
        "--block, --seconds and --precision are options of bench (--block and --precision also of "
        "render), not of " +
        o.command);
  }
  if (!o.sets.empty() && o.command != "snapshot" && o.command != "edit" && !renders) {
    throw UsageError("--set is an option of snapshot and render, not of " + o.command);
  }
  if ((o.preset >= 0 || o.rate != 44100 || o.mode != vst3::kOffline) && !renders) {
    throw UsageError("--preset, --rate and --mode are options of render, not of " + o.command);
  }
  if (o.scale != 1.0 && o.command != "snapshot" && o.command != "edit") {
    throw UsageError("--scale is an option of snapshot and edit, not of " + o.command);
  }
  if (!o.until.empty() && o.command != "edit") {
    throw UsageError("--until is an option of edit, not of " + o.command);
  }
  if (o.tolerance != 1e-9 && o.command != "compare") {
    throw UsageError("--tolerance is an option of compare, not of " + o.command);
  }
  // Done after the checks above, which take a nonzero precision to mean that the option was given.
  // For bench the 0 remains, and the bench functions choose a size themselves.
  if (renders && o.precision == 0) {
    o.precision = 64;
  }
  return o;
}

// These three helpers know two values each: whatever is not the first constant gets the second
// name.
const char* media_name(vst3::MediaType t) { return t == vst3::kAudio ? "audio" : "event"; }
const char* direction_name(vst3::BusDirection d) { return d == vst3::kInput ? "input" : "output"; }
const char* bus_type_name(vst3::BusType t) { return t == vst3::kMain ? "main" : "aux"; }

// The program lists the controller's unit information offers, with their programs' names.
void print_programs(Plugin& plugin)
{
  // The interface is optional, and without it the plug-in simply has no program section in the
  // output.
  const Ptr<vst3::IUnitInfo> units = query<vst3::IUnitInfo>(plugin.controller());
  if (!units) {
    return;
  }
  // A plug-in may answer for list 0 without counting it; that one is shown as well.
  const vst3::int32 lists = units->getProgramListCount();
  std::printf("program lists: %d\n", lists);
  // The upper bound is at least 1, so a count of 0 still asks for list 0. In that case i < lists
  // is false, which marks the line as not counted.
  for (vst3::int32 i = 0; i < std::max<vst3::int32>(lists, 1); ++i) {
    vst3::ProgramListInfo list{};
    if (units->getProgramListInfo(i, &list) != vst3::kResultOk) {
      continue;
    }
    std::printf("program list %d%s: id 0x%X \"%s\", %d program%s\n", i, i < lists ? "" : " (not counted)",
                static_cast<unsigned>(list.id), to_utf8(list.name, 128).c_str(), list.programCount,
                list.programCount == 1 ? "" : "s");
    for (vst3::int32 k = 0; k < list.programCount; ++k) {
      vst3::String128 name{};
      // A program whose name cannot be read is still listed, as "?", so the numbers printed stay
      // complete.
      const bool named = units->getProgramName(list.id, k, name) == vst3::kResultOk;
      std::printf("  %d \"%s\"\n", k, named ? to_utf8(name, 128).c_str() : "?");
    }
  }
}

// Prints what one instance reports about itself: a summary line, its buses, its parameters and its
// program lists. Nothing is processed, so the values shown are those of a freshly created
// instance.
void print_instance(Plugin& plugin)
{
  std::printf("instance \"%s\": controller %s, latency %u, tail %u\n", plugin.class_info().name.c_str(),
              plugin.controller() == nullptr ? "none"
              : plugin.single_component()    ? "on the component"
                                             : "separate class",
              plugin.latency(), plugin.tail());
  // The nested loops fix the order of the output: audio inputs, audio outputs, event inputs, event
  // outputs. A combination without buses prints nothing.
  for (vst3::MediaType type : {vst3::kAudio, vst3::kEvent}) {
    for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput}) {
      for (const BusDescription& b : plugin.buses(type, dir)) {
        std::printf("bus %s %s %d: \"%s\", %s, %d channel%s", media_name(type), direction_name(dir), b.index,
                    b.name.c_str(), bus_type_name(b.bus_type), b.channels, b.channels == 1 ? "" : "s");
        // Speaker arrangements exist for audio buses; an event bus has none to show.
        if (type == vst3::kAudio) {
          std::printf(", arrangement 0x%llX", static_cast<unsigned long long>(b.arrangement));
        }
        std::printf(", flags %s\n", bus_flags_text(b.flags).c_str());
      }
    }
  }
  // Parameters and program lists belong to the controller, so the listing ends here when there is
  // none.
  if (plugin.controller() == nullptr) {
    return;
  }
  const auto params = plugin.parameters();
  std::printf("parameters: %zu\n", params.size());
  for (const ParameterDescription& p : params) {
    // The value is normalised, from 0 to 1, like the default printed beside it; the text at the
    // end of the line shows it in the plug-in's own wording.
    const double now = plugin.normalized(p.id);
    std::string text;
    // A parameter whose text cannot be produced is shown with "?" instead of ending the whole
    // listing.
    try {
      text = plugin.value_text(p.id, now);
    } catch (const std::exception&) {
      text = "?";
    }
    std::printf("  id %u \"%s\" units \"%s\" steps %d default %.6g flags %s value %.6g \"%s\"\n", p.id, p.title.c_str(),
                p.units.c_str(), p.step_count, p.default_normalized, parameter_flags_text(p.flags).c_str(), now,
                text.c_str());
  }
  print_programs(plugin);
}

// Prints the factory and its classes without creating an instance, then creates instances to
// describe them. The class list is complete even when --class narrows the instances to one.
void print_info(const Options& o)
{
  auto module = Module::load(o.bundle);
  const FactoryInfo& f = module->factory_info();
  std::printf("module: %s\n", module->binary_path().string().c_str());
  std::printf("factory: vendor \"%s\", url \"%s\", email \"%s\", flags %s\n", f.vendor.c_str(), f.url.c_str(),
              f.email.c_str(), factory_flags_text(f.flags).c_str());
  std::printf("factory interfaces: IPluginFactory%s%s\n", module->factory2() ? ", IPluginFactory2" : "",
              module->factory3() ? ", IPluginFactory3" : "");
  for (const ClassInfo& c : module->classes()) {
    std::printf("class %d: cid %s, name \"%s\", category \"%s\", cardinality 0x%X\n", c.index, c.cid_text().c_str(),
                c.name.c_str(), c.category.c_str(), static_cast<unsigned>(c.cardinality));
    // These fields come with the extended class information, so they are printed only when the
    // factory supplied it.
    if (c.has_info2) {
      std::printf("  sub-categories \"%s\", vendor \"%s\", version \"%s\", sdk \"%s\", flags %s\n",
                  c.sub_categories.c_str(), c.vendor.c_str(), c.version.c_str(), c.sdk_version.c_str(),
                  class_flags_text(c.class_flags).c_str());
    }
  }

  // One instance of the class asked for, else of every audio class the module offers.
  if (!o.class_name.empty()) {
    Plugin plugin(module, o.class_name);
    print_instance(plugin);
    return;
  }
  for (const ClassInfo& c : module->classes()) {
    if (c.category == "Audio Module Class") {
      // The instance lives for one pass of the loop, so it is gone before the next class is
      // created.
      Plugin plugin(module, c.name);
      print_instance(plugin);
    }
  }
}

// Times the process call alone and derives two figures from the sum. If 512 frames take 51200 ns,
// that is 100 ns per sample; one sample at 44100 Hz lasts about 22676 ns, so the realtime factor
// is about 226.8.
void run_bench(const Options& o)
{
  auto module = Module::load(o.bundle);
  Plugin plugin(module, o.class_name);
  const double rate = 44100;
  // An explicit --precision wins; otherwise the plug-in is asked whether it takes 64-bit samples,
  // with 32-bit as the fallback. This has to be settled before setup, which is given the result.
  const int precision = o.precision != 0                                                                 ? o.precision
                        : plugin.processor()->canProcessSampleSize(vst3::kSample64) == vst3::kResultTrue ? 64
                                                                                                         : 32;
  plugin.setup(rate, o.block, precision == 64 ? Precision::Float64 : Precision::Float32);
  const auto signal = make_test_signal(static_cast<std::size_t>(rate), rate);  // one second, looped
  std::vector<double> in(static_cast<std::size_t>(o.block)), out(in.size());
  std::vector<float> in32(in.size()), out32(in.size());

  std::size_t pos = 0;
  // Fills the 64-bit and the 32-bit buffer alike, so run_block can use either. The position wraps
  // within a block: at 512 frames, the 87th block takes the last 68 of the 44100 samples and then
  // 444 from the start.
  auto next_block = [&]() {
    for (double& x : in) {
      x = signal[pos];
      pos = (pos + 1) % signal.size();
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
      in32[i] = static_cast<float>(in[i]);
    }
  };
  auto run_block = [&]() {
    if (precision == 64) {
      plugin.process(in.data(), out.data(), o.block);
    } else {
      plugin.process(in32.data(), out32.data(), o.block);
    }
  };

  // These blocks let one-time costs, such as cold caches and first-use work in the plug-in, pass
  // before the clock starts. They count neither as time nor as frames.
  for (int i = 0; i < 16; ++i) {  // warm-up
    next_block();
    run_block();
  }
  using Clock = std::chrono::steady_clock;
  const auto limit = std::chrono::duration<double>(o.seconds);
  std::chrono::nanoseconds busy{0};
  std::size_t frames = 0;
  const auto start = Clock::now();
  // The limit applies to elapsed time, including the filling of buffers, so the summed process
  // time stays below --seconds. It is tested between blocks, and the last block may run past it.
  while (Clock::now() - start < limit) {
    next_block();  // not timed
    const auto t0 = Clock::now();
    run_block();
    // Adds up the call alone; the time spent in next_block would otherwise be charged to the
    // plug-in.
    busy += Clock::now() - t0;
    frames += static_cast<std::size_t>(o.block);
  }
  const double ns_per_sample = static_cast<double>(busy.count()) / static_cast<double>(frames);
  const double realtime = (static_cast<double>(frames) / rate) / (static_cast<double>(busy.count()) * 1e-9);
  std::printf("%s: %d-bit, block %d, %zu frames at %.0f Hz: %.2f ns/sample, realtime factor %.1f\n",
              plugin.class_info().name.c_str(), precision, o.block, frames, rate, ns_per_sample, realtime);
}

// Loads a whole file of 64-bit samples into memory. An empty file is valid and gives an empty
// vector; a size that is not a multiple of 8 is refused, because it would end in part of a sample.
std::vector<double> read_raw(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path);
  }
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function.
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() % 8 != 0) {
    throw std::runtime_error(path + " is no raw file of 64-bit samples (" + std::to_string(bytes.size()) + " bytes)");
  }
  std::vector<double> samples(bytes.size() / 8);
  // Copying the bytes avoids reading the character buffer through a double pointer, which
  // alignment and aliasing rules do not allow.
  std::memcpy(samples.data(), bytes.data(), bytes.size());  // little-endian on every target we build
  return samples;
}

void write_raw(const std::string& path, const std::vector<double>& samples)
{
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 8));
  // The one check after the flush also covers a failed open or write, since the stream keeps its
  // failed state.
  if (!file.flush()) {
    throw std::runtime_error("cannot write " + path);
  }
}

// One --set TITLE=TEXT: the parameter's id and the normalised value the plug-in reads
// from TEXT.
std::pair<vst3::ParamID, double> read_setting(Plugin& plugin, const std::string& title, const std::string& text)
{
  // An unknown title and an unreadable value give separate messages, so the user can tell which
  // half of the setting is wrong.
  const std::optional<ParameterDescription> p = plugin.find_parameter(title);
  if (!p) {
    throw std::runtime_error("the plug-in has no parameter \"" + title + "\"");
  }
  const std::optional<double> normalized = plugin.value_from_text(p->id, text);
  if (!normalized) {
    throw std::runtime_error("parameter \"" + title + "\" does not read the value \"" + text + "\"");
  }
  return {p->id, *normalized};
}

// Settings as parameter changes of the first processing call: --preset first, then each
// --set in order.
void queue_settings(Plugin& plugin, const Options& o)
{
  if (o.preset >= 0) {
    std::optional<ParameterDescription> program;
    // The program parameter is recognised by its flag, not by its title. If several carry the
    // flag, the last one is used.
    for (const ParameterDescription& p : plugin.parameters()) {
      if ((p.flags & vst3::ParameterInfo::kIsProgramChange) != 0) {
        program = p;
      }
    }
    // The step count is also the highest preset number, since n steps separate n + 1 values.
    // Refusing a count of 0 or less keeps the division below valid.
    if (!program || program->step_count <= 0 || o.preset > program->step_count) {
      throw std::runtime_error("the plug-in has no preset " + std::to_string(o.preset));
    }
    // Preset 3 with a step count of 4 becomes the normalised value 0.75.
    plugin.queue_change(program->id, static_cast<double>(o.preset) / program->step_count);
  }
  for (const auto& [title, text] : o.sets) {
    const auto [id, normalized] = read_setting(plugin, title, text);
    plugin.queue_change(id, normalized);
  }
}

// Sends a raw file through the plug-in and writes a result of the same length. Samples are stored
// at the position where they come out: latency is not compensated, and no tail is added after the
// input ends.
void run_render(const Options& o)
{
  // Read before the module is loaded, so a bad input file fails early.
  const std::vector<double> input = read_raw(o.in);
  auto module = Module::load(o.bundle);
  Plugin plugin(module, o.class_name);
  ProcessConfig config;
  config.sample_rate = o.rate;
  config.max_block = o.block;
  config.precision = o.precision == 32 ? Precision::Float32 : Precision::Float64;
  config.process_mode = o.mode;
  plugin.setup(config);
  // Queued after setup and before the first process call, which then carries the settings. A
  // refused setting throws here, before the output file is touched.
  queue_settings(plugin, o);
  std::vector<double> output(input.size());
  std::vector<float> in32(static_cast<std::size_t>(o.block)), out32(in32.size());
  // The last block may be shorter: 1000 samples in blocks of 512 give calls of 512 and 488 frames.
  for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(o.block)) {
    const auto n =
        static_cast<vst3::int32>(std::min<std::size_t>(static_cast<std::size_t>(o.block), input.size() - at));
    // At 32 bits the samples are narrowed into a scratch buffer and widened again afterwards; the
    // file keeps 64-bit samples in both cases. At 64 bits the plug-in works directly on the two
    // vectors.
    if (o.precision == 32) {
      std::copy(input.begin() + static_cast<std::ptrdiff_t>(at), input.begin() + static_cast<std::ptrdiff_t>(at) + n,
                in32.begin());
      plugin.process(in32.data(), out32.data(), n);
      std::copy(out32.begin(), out32.begin() + n, output.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      plugin.process(input.data() + at, output.data() + at, n);
    }
  }
  plugin.stop();
  // The file is written after the last block, so a failure during processing leaves an existing
  // output file as it was.
  write_raw(o.out, output);
  std::printf("%s: %zu samples through \"%s\", %d-bit, blocks of %d at %.0f Hz\n", o.out.c_str(), output.size(),
              plugin.class_info().name.c_str(), o.precision, o.block, o.rate);
}

void write_demo_signal(const Options& o)
{
  const std::vector<double> signal = render::make_demo_signal();
  write_raw(o.out, signal);
  std::printf("%s: %zu samples of the demo signal at 48000 Hz\n", o.out.c_str(), signal.size());
}

// The relative difference of a sample pair is |a - b| / max(|a|, |b|); pairs that are both
// below 1e-12 (-240 dBFS) count as equal.
// Pictures: the largest difference of one colour channel, which --tolerance bounds.
int compare_pictures(const Options& o)
{
  const RgbImage a = read_png(o.in);
  const RgbImage b = read_png(o.out);
  // Equal sizes are required because the loop below walks both pixel arrays with one index.
  if (a.width != b.width || a.height != b.height) {
    throw std::runtime_error("the pictures differ in size: " + std::to_string(a.width) + " x " +
                             std::to_string(a.height) + " and " + std::to_string(b.width) + " x " +
                             std::to_string(b.height));
  }
  std::size_t differing = 0;
  int largest = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] == b.pixels[i]) {
      continue;
    }
    // Counts the pixel once, however many of its channels differ.
    ++differing;
    // The three shifts take the lower three bytes of the pixel as its colour channels. For
    // 0x102030 against 0x102530 the middle channel differs by 5 and the others by 0.
    for (int shift : {0, 8, 16}) {
      const int d = static_cast<int>((a.pixels[i] >> shift) & 0xFF) - static_cast<int>((b.pixels[i] >> shift) & 0xFF);
      largest = std::max(largest, std::abs(d));
    }
  }
  std::printf("%d x %d pixels, %zu differ; largest channel difference %d\n", a.width, a.height, differing, largest);
  // Here the tolerance is an absolute number of channel steps. A value of 2 lets differences of 1
  // and 2 pass, while the default of 1e-9 passes nothing but 0.
  return largest <= o.tolerance ? 0 : 1;
}

// Goes by the file name alone and needs at least one character before the ending. It accepts the
// ending all in lower or all in upper case, not mixed.
bool is_png(const std::string& path)
{
  return path.size() > 4 &&
         (path.compare(path.size() - 4, 4, ".png") == 0 || path.compare(path.size() - 4, 4, ".PNG") == 0);
}

int compare_renders(const Options& o)
{
  // Both names must be pictures; with only one, both files are read as raw samples.
  if (is_png(o.in) && is_png(o.out)) {
    return compare_pictures(o);
  }
  const std::vector<double> a = read_raw(o.in);
  const std::vector<double> b = read_raw(o.out);
  // Renders of different length are an error, not a difference, so the common part is not
  // compared.
  if (a.size() != b.size()) {
    throw std::runtime_error("the renders differ in length: " + std::to_string(a.size()) + " and " +
                             std::to_string(b.size()) + " samples");
  }
  double largest = 0, relative = 0;
  std::size_t at = 0, equal = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = std::fabs(a[i] - b[i]);
    largest = std::max(largest, d);
    // Counts exact equality, which is stricter than the tolerance, so the output can show how many
    // samples are truly identical.
    equal += a[i] == b[i] ? 1 : 0;
    const double scale = std::max(std::fabs(a[i]), std::fabs(b[i]));
    // The threshold also prevents a division by zero for two silent samples. For 0.5 and 0.4999
    // the difference is 0.0001 and the relative one 0.0002. The strict comparison keeps the first
    // sample that reaches the largest value.
    if (scale >= 1e-12 && d / scale > relative) {
      relative = d / scale;
      at = i;
    }
  }
  // The sample number stays 0 when no pair raised the relative difference, so it has no meaning
  // beside a relative difference of 0.
  std::printf("%zu samples, %zu equal; largest difference %.3g, largest relative difference %.3g (sample %zu)\n",
              a.size(), equal, largest, relative, at);
  return relative <= o.tolerance ? 0 : 1;
}

// Applies the settings the way a DAW's automation reaches a plug-in: each as a parameter
// change of one processing call (which also moves the editor's controls), and on the
// controller.
void apply_settings(Plugin& plugin, const std::vector<std::pair<std::string, std::string>>& sets)
{
  // Without settings the plug-in is neither set up nor run, and the editor opens on its initial
  // state.
  if (sets.empty()) {
    return;
  }
  // All settings are read before the first one is applied, so a wrong name or value fails with the
  // plug-in unchanged.
  std::vector<std::pair<vst3::ParamID, double>> changes;
  for (const auto& [title, text] : sets) {
    changes.push_back(read_setting(plugin, title, text));
  }
  constexpr vst3::int32 kBlock = 64;
  // The buffers below hold doubles whichever precision is chosen here, so process is called with
  // doubles in both cases.
  const bool wide = plugin.processor()->canProcessSampleSize(vst3::kSample64) == vst3::kResultTrue;
  plugin.setup(44100, kBlock, wide ? Precision::Float64 : Precision::Float32);
  for (const auto& [id, normalized] : changes) {
    plugin.set_parameter(id, normalized);
  }
  std::vector<double> silence(kBlock, 0.0), out(kBlock);
  // One call on a block of silence is enough to deliver the changes; the output is discarded.
  plugin.process(silence.data(), out.data(), kBlock);
  // Ends processing again, so the editor is opened on a plug-in that is not running.
  plugin.stop();
}

void take_snapshot(const Options& o)
{
  auto module = Module::load(o.bundle);
  Plugin plugin(module, o.class_name);
  // Applied before the capture, so that the picture shows the requested values.
  apply_settings(plugin, o.sets);
  const RgbImage image = cli::capture_editor(plugin, o.scale);
  write_png(o.png, image);
  std::printf("%s: %d x %d editor of \"%s\"\n", o.png.c_str(), image.width, image.height,
              plugin.class_info().name.c_str());
}

// moduleinfo.json from the module, after drawing the snapshots anew when asked.
void write_module_info(const Options& o)
{
  const std::filesystem::path bundle = o.bundle;
  // A module that is a single file has no Contents folder to write into and is refused before it
  // is loaded.
  if (!std::filesystem::is_directory(bundle)) {
    throw std::runtime_error(o.bundle + " is no bundle folder: moduleinfo.json lives in one");
  }
  auto module = Module::load(bundle);
  if (o.snapshots) {
    const std::filesystem::path folder = cli::snapshot_folder(bundle);
    // The old pictures go first. Otherwise one would stay behind for a class that no longer has an
    // editor or no longer draws at double size, and it would still be found as a snapshot. The
    // paths found are relative to the bundle.
    for (const cli::SnapshotFile& old : cli::find_snapshots(bundle)) {
      std::filesystem::remove(bundle / old.path);
    }
    for (const ClassInfo& c : module->classes()) {
      if (c.category != vst3::kVstAudioEffectClass) {
        continue;
      }
      Plugin plugin(module, c.name);
      // A class without a controller has no editor to draw, so it gets no picture.
      if (!plugin.controller()) {
        continue;
      }
      std::filesystem::create_directories(folder);
      // A picture of one colour is a window the editor never drew into (off the screen).
      const auto drawn = [&c](const RgbImage& image) {
        // The test stops at the first pixel that differs from the first one. An image without
        // pixels also counts as undrawn, because the condition holds for an empty range.
        if (std::all_of(image.pixels.begin(), image.pixels.end(),
                        [&](std::uint32_t p) { return p == image.pixels.front(); })) {
          throw std::runtime_error("the editor of \"" + c.name + "\" drew nothing into its window (" +
                                   std::to_string(image.width) + " x " + std::to_string(image.height) +
                                   "): is the screen large enough?");
        }
        return image;
      };
      // The picture must pass the check before write_png is reached, so a blank one is not stored.
      const RgbImage image = drawn(cli::capture_editor(plugin));
      write_png((folder / cli::snapshot_name(c.cid_text(), 1)).string(), image);
      // A 2.0x picture only when the editor really draws at content scale 2, twice the size.
      Plugin scaled_plugin(module, c.name);
      // A second instance is used, so the scaled editor does not start from one that was already
      // opened at scale 1.
      const RgbImage scaled = cli::capture_editor(scaled_plugin, 2.0);
      // Both sides must be exactly doubled: 400 x 300 needs 800 x 600. An editor that ignores the
      // scale returns its normal size and gets no second picture, which is not an error.
      if (scaled.width == 2 * image.width && scaled.height == 2 * image.height) {
        write_png((folder / cli::snapshot_name(c.cid_text(), 2.0)).string(), drawn(scaled));
      }
    }
  }
  // Built after the drawing step, so that the text can list the new pictures.
  const std::string text =
      cli::module_info_json(*module, bundle, o.module_version.empty() ? cli::version() : o.module_version);
  const std::filesystem::path path = bundle / "Contents" / "Resources" / "moduleinfo.json";
  std::filesystem::create_directories(path.parent_path());
  // The temporary file lies in the same folder as the final one, so the rename stays within one
  // file system.
  const std::filesystem::path temporary = path.string() + ".new";
  {
    // The surrounding block closes the file before the rename; Windows may refuse to rename a file
    // that is still open.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      throw std::runtime_error("cannot write " + path.string());
    }
  }
  // Replaces the previous file in one step, so a host that reads it meanwhile does not find a
  // half-written one. When the write fails, this line is not reached and the old file remains.
  std::filesystem::rename(temporary, path);
  std::printf("%s: %zu classes, %zu snapshots\n", path.string().c_str(), module->classes().size(),
              cli::find_snapshots(bundle).size());
}

// How long edit keeps the editor open (--seconds, --until), saying when it is open.
cli::EditorRun editor_run(const Options& o)
{
  cli::EditorRun run;
  run.seconds = o.seconds;
  run.scale = o.scale;
  if (!o.until.empty()) {
    // The callback holds a reference to the options, so the returned object must not outlive them;
    // the callers use it while main's options still exist.
    run.stop = [&o] {
      std::error_code ec;
      // The form with an error code does not throw. A path that cannot be examined counts as not
      // yet there, and the editor stays open.
      return std::filesystem::exists(o.until, ec);
    };
  }
  run.opened = [] {
    std::printf("editor open\n");
    // Output to a pipe is buffered, so without the flush a script waiting for this line would see
    // it only after the editor had closed.
    std::fflush(stdout);
  };
  return run;
}

// The editor for --seconds; then every edit it reported to the host and the values the
// parameters ended with.
void run_edit(const Options& o)
{
  auto module = Module::load(o.bundle);
  Plugin plugin(module, o.class_name);
  apply_settings(plugin, o.sets);
  // Drops what was recorded while the settings were applied, so that the calls printed below come
  // from the editor session.
  plugin.handler().clear();
  const cli::EditorRun run = editor_run(o);
  const std::vector<std::string> seen = cli::run_editor(plugin, run);
  // The calls are printed in the order recorded, which shows whether each edit was properly begun
  // and ended. Other kinds of call are left out.
  for (const HandlerCall& c : plugin.handler().calls()) {
    switch (c.kind) {
      case HandlerCall::Kind::BeginEdit: std::printf("beginEdit %u\n", c.id); break;
      case HandlerCall::Kind::PerformEdit: std::printf("performEdit %u %.6f\n", c.id, c.value); break;
      case HandlerCall::Kind::EndEdit: std::printf("endEdit %u\n", c.id); break;
      default: break;
    }
  }
  for (const ParameterDescription& p : plugin.parameters()) {
    std::string text;
    // As in print_instance, a value without text is printed as "?" and the rest still follows.
    try {
      text = plugin.value_text(p.id, plugin.normalized(p.id));
    } catch (const std::exception&) {
      text = "?";
    }
    std::printf("value %s = %s\n", p.title.c_str(), text.c_str());
  }
  for (const std::string& line : seen) {
    std::printf("%s\n", line.c_str());
  }
}

// ---- CLAP: the same commands for a .clap file, through our strict CLAP host.

bool is_clap(const std::string& path) { return path.size() > 5 && path.compare(path.size() - 5, 5, ".clap") == 0; }

// The plug-in --class names (its name or id), or the first.
std::string clap_id(const ClapModule& module, const std::string& name)
{
  // Takes the first plug-in in module order that matches by name or by id. An empty name matches
  // at once, which makes the first plug-in the default; a module without plug-ins ends in the
  // exception below.
  for (const ClapDescriptor& d : module.plugins()) {
    if (name.empty() || d.name == name || d.id == name) {
      return d.id;
    }
  }
  throw std::runtime_error("no plug-in \"" + name + "\" in " + module.path().string());
}

// A breach the strict host found fails the command.
void require_no_violations(const ClapModule& module)
{
  // All violations are printed to standard error before the throw, so one run shows the complete
  // list. The commands call this after their work, so a file they wrote exists even when the
  // command then fails.
  const std::vector<std::string> found = module.violations().list();
  for (const std::string& v : found) {
    std::fprintf(stderr, "vexa-host: the plug-in broke a CLAP rule: %s\n", v.c_str());
  }
  if (!found.empty()) {
    throw std::runtime_error(std::to_string(found.size()) + " CLAP rule(s) broken");
  }
}

std::string join(const std::vector<std::string>& items)
{
  std::string out;
  for (const std::string& i : items) {
    // The separator goes before each item but the first: "a" and "b" become "a, b", and an empty
    // list gives an empty string.
    out += (out.empty() ? "" : ", ") + i;
  }
  return out;
}

std::string clap_param_flags_text(std::uint32_t flags)
{
  std::vector<std::string> names;
  // The order of this table is the order of the output, whatever the bit values are. Bits that are
  // not in the table are not shown; if no known bit is set, the text is "none".
  const std::pair<std::uint32_t, const char*> known[] = {{clap::CLAP_PARAM_IS_STEPPED, "stepped"},
                                                         {clap::CLAP_PARAM_IS_PERIODIC, "periodic"},
                                                         {clap::CLAP_PARAM_IS_HIDDEN, "hidden"},
                                                         {clap::CLAP_PARAM_IS_READONLY, "readonly"},
                                                         {clap::CLAP_PARAM_IS_BYPASS, "bypass"},
                                                         {clap::CLAP_PARAM_IS_AUTOMATABLE, "automatable"},
                                                         {clap::CLAP_PARAM_IS_MODULATABLE, "modulatable"},
                                                         {clap::CLAP_PARAM_REQUIRES_PROCESS, "requires-process"},
                                                         {clap::CLAP_PARAM_IS_ENUM, "enum"}};
  for (const auto& [bit, name] : known) {
    if ((flags & bit) != 0) {
      names.emplace_back(name);
    }
  }
  return names.empty() ? "none" : join(names);
}

std::string clap_port_flags_text(std::uint32_t flags)
{
  std::vector<std::string> names;
  // Works like the table for parameters: adding a line here is enough to show another flag.
  const std::pair<std::uint32_t, const char*> known[] = {
      {clap::CLAP_AUDIO_PORT_IS_MAIN, "main"},
      {clap::CLAP_AUDIO_PORT_SUPPORTS_64BITS, "64-bit"},
      {clap::CLAP_AUDIO_PORT_PREFERS_64BITS, "prefers 64-bit"},
      {clap::CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE, "common sample size"}};
  for (const auto& [bit, name] : known) {
    if ((flags & bit) != 0) {
      names.emplace_back(name);
    }
  }
  return names.empty() ? "none" : join(names);
}

void print_clap_info(const Options& o)
{
  // Timed first, so the load is a first load, as a host's scanner makes it.
  const ClapScanTimes t = ClapModule::time_scan(o.bundle);
  // Loads the module again for the rest of the output, since the timing above measures a complete
  // cycle including the unload.
  auto module = ClapModule::load(o.bundle);
  const clap::clap_version_t& v = module->entry().clap_version;
  std::printf("module: %s\n", module->path().string().c_str());
  std::printf("clap entry: CLAP %u.%u.%u, %zu plug-in%s\n", v.major, v.minor, v.revision, module->plugins().size(),
              module->plugins().size() == 1 ? "" : "s");
  for (std::size_t i = 0; i < module->plugins().size(); ++i) {
    const ClapDescriptor& d = module->plugins()[i];
    std::printf("plugin %zu: id \"%s\", name \"%s\", vendor \"%s\", version \"%s\", url \"%s\"\n", i, d.id.c_str(),
                d.name.c_str(), d.vendor.c_str(), d.version.c_str(), d.url.c_str());
    std::printf("  features %s\n", join(d.features).c_str());
  }
  // Only one plug-in is instantiated, the one named by --class or the first, although the list
  // above covers all of them.
  ClapPlugin plugin(module, clap_id(*module, o.class_name));
  // Both extensions are optional. When one is missing its pointer is null, and 0 is printed
  // instead of calling through it.
  const auto* latency = plugin.extension<clap::clap_plugin_latency>(clap::CLAP_EXT_LATENCY);
  const auto* tail = plugin.extension<clap::clap_plugin_tail>(clap::CLAP_EXT_TAIL);
  std::printf("instance \"%s\": latency %u, tail %u\n", plugin.descriptor().name.c_str(),
              latency != nullptr ? latency->get(plugin.raw()) : 0u, tail != nullptr ? tail->get(plugin.raw()) : 0u);
  for (const bool input : {true, false}) {
    for (std::size_t i = 0; i < plugin.ports(input).size(); ++i) {
      const ClapPort& p = plugin.ports(input)[i];
      // The id that CLAP reserves as invalid means that the port has no partner for in-place
      // processing.
      std::printf("port %s %zu: id %u \"%s\", %u channel%s, type \"%s\", flags %s, in-place pair %s\n",
                  input ? "input" : "output", i, p.id, p.name.c_str(), p.channels, p.channels == 1 ? "" : "s",
                  p.type.c_str(), clap_port_flags_text(p.flags).c_str(),
                  p.in_place_pair == clap::CLAP_INVALID_ID ? "none" : std::to_string(p.in_place_pair).c_str());
    }
  }
  std::printf("parameters: %zu\n", plugin.params().size());
  for (const ClapParam& p : plugin.params()) {
    const double now = plugin.value(p.id);
    // Unlike the normalised values of a VST3 parameter, these are plain values within the printed
    // range.
    std::printf("  id %u \"%s\" range %.6g .. %.6g default %.6g flags %s value %.6g \"%s\"\n", p.id, p.name.c_str(),
                p.min, p.max, p.default_value, clap_param_flags_text(p.flags).c_str(), now,
                plugin.value_text(p.id, now).value_or("?").c_str());
  }
  std::vector<ClapPresetEntry> presets;
  for (const ClapPresetEntry& e : module->presets()) {
    // The module's presets can serve several plug-ins, so only those that name this plug-in's id
    // are kept.
    if (std::find(e.plugin_ids.begin(), e.plugin_ids.end(), plugin.descriptor().id) != e.plugin_ids.end()) {
      presets.push_back(e);
    }
  }
  std::printf("presets: %zu\n", presets.size());
  for (const ClapPresetEntry& e : presets) {
    std::printf("  \"%s\" load key \"%s\"\n", e.name.c_str(), e.load_key.c_str());
  }
  // Divides as a floating-point number to keep fractions: 1500 ns is printed as 1.5 us where the
  // format has a decimal.
  auto us = [](std::chrono::nanoseconds d) { return static_cast<double>(d.count()) / 1000.0; };
  std::printf("scan: load %.0f us, factory %.1f us, descriptors %.1f us, unload %.0f us\n", us(t.load), us(t.factory),
              us(t.descriptors), us(t.unload));
  // Comes last, so the information is printed in full even if the command then fails.
  require_no_violations(*module);
}

// --preset and --set for a CLAP plug-in: the preset through preset-load, then every
// setting as a plain value read from its text, in order.
std::vector<ClapParamChange> clap_settings(ClapPlugin& plugin, const Options& o)
{
  if (o.preset >= 0) {
    // The preset's number in decimal is its load key, so --preset 3 asks for the key "3".
    const std::string key = std::to_string(o.preset);
    // The preset is part of the plug-in itself, so no file location is passed. It is loaded at
    // once, while the --set values are only collected and returned for the caller to deliver,
    // which places them after the preset.
    if (!plugin.load_preset(clap::CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key.c_str())) {
      throw std::runtime_error("the plug-in has no preset " + key);
    }
  }
  std::vector<ClapParamChange> changes;
  for (const auto& [title, text] : o.sets) {
    const std::optional<ClapParam> p = plugin.find_param(title);
    if (!p) {
      throw std::runtime_error("the plug-in has no parameter \"" + title + "\"");
    }
    const std::optional<double> value = plugin.text_value(p->id, text);
    // A value of 0 is valid, so the test asks whether there is a value and not whether it is
    // nonzero.
    if (!value) {
      throw std::runtime_error("parameter \"" + title + "\" does not read the value \"" + text + "\"");
    }
    changes.push_back({0, p->id, *value});
  }
  return changes;
}

// The CLAP counterpart of run_render, with the same block division and the same raw format. The
// preset and the render mode are set before activation, and the --set values travel with the first
// process call.
void run_clap_render(const Options& o)
{
  const std::vector<double> input = read_raw(o.in);
  auto module = ClapModule::load(o.bundle);
  ClapPlugin plugin(module, clap_id(*module, o.class_name));
  std::vector<ClapParamChange> changes = clap_settings(plugin, o);
  // CLAP has real time and offline; prefetch is played against a deadline, so real time.
  plugin.set_render_mode(o.mode == vst3::kOffline ? clap::CLAP_RENDER_OFFLINE : clap::CLAP_RENDER_REALTIME);
  plugin.activate(o.rate, static_cast<std::uint32_t>(o.block));
  std::vector<double> output(input.size());
  std::vector<float> in32(static_cast<std::size_t>(o.block)), out32(in32.size());
  for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(o.block)) {
    const auto n =
        static_cast<std::uint32_t>(std::min<std::size_t>(static_cast<std::size_t>(o.block), input.size() - at));
    // As in run_render, 32-bit processing goes through scratch buffers of one block, while 64-bit
    // processing uses the vectors directly.
    if (o.precision == 32) {
      std::copy(input.begin() + static_cast<std::ptrdiff_t>(at), input.begin() + static_cast<std::ptrdiff_t>(at + n),
                in32.begin());
      plugin.process_mono(in32.data(), out32.data(), n, changes);
      std::copy(out32.begin(), out32.begin() + n, output.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      plugin.process_mono(input.data() + at, output.data() + at, n, changes);
    }
    // The settings were handed over with the first block; without this they would be sent again
    // with each later one.
    changes.clear();
  }
  plugin.deactivate();
  // The result is saved before the rule check, so it can still be inspected after a violation. The
  // summary line is printed only when the check passes.
  write_raw(o.out, output);
  require_no_violations(*module);
  std::printf("%s: %zu samples through \"%s\", %d-bit, blocks of %d at %.0f Hz\n", o.out.c_str(), output.size(),
              plugin.descriptor().name.c_str(), o.precision, o.block, o.rate);
}

// Follows the same plan as run_bench, so the two printed lines can be compared: the same signal,
// 16 blocks of warm-up, and a sum over the process calls alone.
void run_clap_bench(const Options& o)
{
  auto module = ClapModule::load(o.bundle);
  ClapPlugin plugin(module, clap_id(*module, o.class_name));
  const double rate = 44100;
  // Unlike run_bench, this does not ask the plug-in: without --precision it uses 64 bits.
  const int precision = o.precision != 0 ? o.precision : 64;
  const auto block = static_cast<std::uint32_t>(o.block);
  plugin.activate(rate, block);
  const auto signal = make_test_signal(static_cast<std::size_t>(rate), rate);
  std::vector<double> in(block), out(block);
  std::vector<float> in32(block), out32(block);
  std::size_t pos = 0;
  auto next_block = [&]() {
    // Fills both buffers from the looped signal, outside the timed section.
    for (std::size_t i = 0; i < in.size(); ++i) {
      in[i] = signal[pos];
      in32[i] = static_cast<float>(in[i]);
      pos = (pos + 1) % signal.size();
    }
  };
  // The process call itself, timed on the audio thread.
  std::chrono::nanoseconds busy{0};
  std::size_t frames = 0;
  using Clock = std::chrono::steady_clock;
  // The clock is read inside the function that runs on the audio thread, so the cost of handing
  // work to that thread is not counted.
  auto run_block = [&](bool timed) {
    plugin.on_audio_thread([&] {
      const auto t0 = Clock::now();
      if (precision == 64) {
        plugin.process_mono(in.data(), out.data(), block);
      } else {
        plugin.process_mono(in32.data(), out32.data(), block);
      }
      if (timed) {
        busy += Clock::now() - t0;
      }
    });
  };
  // Passing false leaves the time unchanged, and the frames are not counted either, so the
  // averages below are not affected.
  for (int i = 0; i < 16; ++i) {
    next_block();
    run_block(false);
  }
  const auto limit = std::chrono::duration<double>(o.seconds);
  const auto start = Clock::now();
  while (Clock::now() - start < limit) {
    next_block();
    run_block(true);
    // Counts the same blocks that were timed; the two totals must cover the same work for the
    // division below to be right.
    frames += block;
  }
  const double ns_per_sample = static_cast<double>(busy.count()) / static_cast<double>(frames);
  const double realtime = (static_cast<double>(frames) / rate) / (static_cast<double>(busy.count()) * 1e-9);
  std::printf("%s: %d-bit, block %d, %zu frames at %.0f Hz: %.2f ns/sample, realtime factor %.1f\n",
              plugin.descriptor().name.c_str(), precision, o.block, frames, rate, ns_per_sample, realtime);
  require_no_violations(*module);
}

void take_clap_snapshot(const Options& o)
{
  auto module = ClapModule::load(o.bundle);
  ClapPlugin plugin(module, clap_id(*module, o.class_name));
  // Delivers the settings without activating the plug-in or processing audio, where apply_settings
  // runs a block of silence. It comes before the capture so that the picture shows them.
  plugin.flush(clap_settings(plugin, o));
  const RgbImage image = cli::capture_editor(plugin, o.scale);
  write_png(o.png, image);
  // The picture has been written by now, so a violation fails the command but leaves the file in
  // place.
  require_no_violations(*module);
  std::printf("%s: %d x %d editor of \"%s\"\n", o.png.c_str(), image.width, image.height,
              plugin.descriptor().name.c_str());
}

void run_clap_edit(const Options& o)
{
  auto module = ClapModule::load(o.bundle);
  ClapPlugin plugin(module, clap_id(*module, o.class_name));
  plugin.flush(clap_settings(plugin, o));
  // Removes the events that the settings may have caused, so they are not mistaken for edits made
  // in the editor. The result is deliberately not used.
  plugin.take_output_events();
  const cli::EditorRun run = editor_run(o);
  std::vector<ClapOutEvent> edits;
  const std::vector<std::string> seen = cli::run_editor(plugin, run, edits);
  // A gesture's begin and end enclose its value events, so printing in order shows which values
  // belong together. Events of other types are left out.
  for (const ClapOutEvent& e : edits) {
    switch (e.type) {
      case clap::CLAP_EVENT_PARAM_GESTURE_BEGIN: std::printf("gesture begin %u\n", e.param_id); break;
      case clap::CLAP_EVENT_PARAM_VALUE: std::printf("value %u %.6f\n", e.param_id, e.value); break;
      case clap::CLAP_EVENT_PARAM_GESTURE_END: std::printf("gesture end %u\n", e.param_id); break;
      default: break;
    }
  }
  for (const ClapParam& p : plugin.params()) {
    // Read after the editor has closed, so these are the values the session ended with; a
    // parameter without text shows "?".
    std::printf("value %s = %s\n", p.name.c_str(), plugin.value_text(p.id, plugin.value(p.id)).value_or("?").c_str());
  }
  for (const std::string& line : seen) {
    std::printf("%s\n", line.c_str());
  }
  require_no_violations(*module);
}

}  // namespace

// Parses the command line and picks the command by name and by the kind of plug-in file. Help and
// version come first, because parse returns for them without checking the operands.
int main(int argc, char** argv)
{
  return cli::guarded_main("vexa-host", [&] {
    const Options o = parse(argc, argv);
    if (o.help) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (o.version) {
      std::printf("%s\n", cli::version_line("vexa-host").c_str());
      return 0;
    }
    // compare and demo-signal do not load a plug-in, so for them a file name ending in .clap is an
    // ordinary path and they continue below.
    if (is_clap(o.bundle) && o.command != "compare" && o.command != "demo-signal") {
      if (o.command == "info") {
        print_clap_info(o);
      } else if (o.command == "render") {
        run_clap_render(o);
      } else if (o.command == "snapshot") {
        take_clap_snapshot(o);
      } else if (o.command == "edit") {
        run_clap_edit(o);
      } else if (o.command == "bench") {
        run_clap_bench(o);
      } else {
        // Of the commands that parse admits, moduleinfo is the one left for this branch.
        throw std::runtime_error(o.command + " reads a VST3 bundle, not a .clap");
      }
      return 0;
    }
    if (o.command == "info") {
      print_info(o);
    } else if (o.command == "render") {
      run_render(o);
    } else if (o.command == "demo-signal") {
      write_demo_signal(o);
    } else if (o.command == "compare") {
      // The comparison prints its own result, so a difference beyond the tolerance is returned as
      // a status and not thrown as an error.
      return compare_renders(o) == 0 ? 0 : cli::kExitFailure;
    } else if (o.command == "snapshot") {
      take_snapshot(o);
    } else if (o.command == "edit") {
      run_edit(o);
    } else if (o.command == "moduleinfo") {
      write_module_info(o);
    } else {
      // bench is the one command left here, since parse has refused unknown names.
      run_bench(o);
    }
    return 0;
  });
}
