#pragma once

// The plug-in as the renderer drives it, loaded from one VST3 module the way a DAW does it
// (or from a CLAP plug-in file, NAME.clap, through ClapRack, see clap_rack.h):
// either one instance taking every channel of the file (our linked stereo class, and any
// class keyed from a side-chain file), or one instance per audio channel given the same
// settings (dual mono: mono plug-ins, --dual-mono, files of more than two channels).
//
// Settings apply in this order, all before the first audio block and with processing
// set up (offline mode): a .vstpreset state, a factory preset (as a change of the
// program-change parameter, flushed with an empty block), the --set values, then bypass
// (through the parameter flagged kIsBypass). Each change goes to the processor as a
// parameter change and to the controller with setParamNormalized.

#include "hosting/module.h"
#include "hosting/plugin.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vexa::render {

class ClapRack;

/// One --set NAME=VALUE: a parameter by its host title (case-insensitive; for our own
/// plug-in also its panel caption, "RMS", "Max reduc", "Make up") and a plain value in its
/// units ("-30", "-30 dB"), or a text the plug-in parses ("on").
struct ParameterSetting
{
  std::string name;
  std::string value;
};

struct Settings
{
  std::optional<std::filesystem::path> state;  // .vstpreset to load
  std::optional<std::string> preset;           // factory preset name or index
  std::vector<ParameterSetting> sets;
  bool bypass = false;
};

/// A factory preset as the plug-in lists it.
struct PresetEntry
{
  int index = 0;
  std::string name;
};

/// Receives warnings (one line, no prefix), e.g. about a clamped value.
using Warn = std::function<void(const std::string&)>;

/// The default bundle: VexaTintrel.vst3 beside the directory of the running executable
/// (build/cli/../VexaTintrel.vst3), else ~/.vst3/VexaTintrel.vst3. The first path is
/// returned when neither exists, so the error names where it looked.
std::filesystem::path default_bundle();

struct RackConfig
{
  std::filesystem::path bundle;
  double sample_rate = 48000;
  int channels = 1;
  int block = 512;  // maximum block size, > 0
  hosting::Precision precision = hosting::Precision::Float64;
  /// Without it, a plug-in that refuses 64-bit samples is run in 32-bit (with a warning).
  bool precision_given = false;
  /// --class: the class by name. Empty: for our module "VexaTintrel Stereo" for two
  /// channels and "VexaTintrel Sidechain" for one keyed channel, else the first class.
  std::string class_name;
  /// --dual-mono: one instance per channel even where one instance could take them all.
  bool dual_mono = false;
  /// Channels of the side-chain file (--sidechain); 0 without one. Keyed, one instance
  /// takes every channel with a side-chain bus of this many; dual mono, each instance
  /// takes a mono side-chain (the key's only channel, or its channel of the same index).
  int key_channels = 0;
};

/// The class `config` asks for in `module` (see RackConfig::class_name); cli::UsageError
/// naming the classes there are for a name the module has not.
std::string choose_class(const hosting::Module& module, const RackConfig& config);

/// Checks what a rack needs before loading anything: channels, the plug-in file there,
/// and a side-chain --dual-mono can share out (cli::UsageError).
void check_rack_config(const RackConfig& config);

/// "\"NAME\" cannot take 2 channels keyed from a side-chain of 1 channel (choose ...)".
std::string layout_refusal(const std::string& name, int channels, int key);

/// The plain number of a setting, "-30" or "-30 dB" (`units` after the number, any case).
std::optional<double> parse_plain(const std::string& text, const std::string& units);

/// The lower-case parameter title `name` means for our plug-in: its own, or the title of a
/// panel caption ("RMS" is "power").
std::string panel_title(const std::string& name);

class PluginRack
{
public:
  /// Loads the module and creates, sets up and configures `channels` instances.
  /// Throws a one-line message naming the problem: cli::UsageError (a wrong command line)
  /// for an unknown parameter (listing the valid titles), an unreadable value and an
  /// unknown preset (listing the presets); std::runtime_error for a missing or broken
  /// plug-in and a .vstpreset for another class.
  PluginRack(const RackConfig& config, const Settings& settings, const Warn& warn);
  PluginRack(const PluginRack&) = delete;
  PluginRack& operator=(const PluginRack&) = delete;
  ~PluginRack();

  int channels() const noexcept;
  /// A VST3 instance (std::out_of_range for a CLAP plug-in: see is_clap).
  hosting::Plugin& instance(int channel) { return *instances.at(static_cast<std::size_t>(channel)); }
  /// Whether the plug-in is a CLAP one.
  bool is_clap() const noexcept { return clap != nullptr; }
  const std::string& plugin_name() const noexcept { return name; }
  hosting::Precision precision() const noexcept { return used_precision; }
  /// The latency the first instance reports, in frames.
  std::uint32_t latency() const;
  /// values_in_force, plain_value and default_threshold_notice of the first instance.
  std::string values_text();
  std::optional<double> plain(const std::string& title);
  std::optional<std::string> threshold_notice(const Settings& settings);

  /// Processes `frames` (≤ block) frames of channel c from in[c] to out[c] (may alias),
  /// keyed from key[k], k < key_channels, when the rack has a side-chain.
  /// The first call also carries the settings' changes again (see AppliedSettings).
  /// Throws std::runtime_error when the plug-in's process call fails.
  void process(const double* const* in, double* const* out, int frames, const double* const* key = nullptr);
  /// Whether one instance takes every channel (else one per channel).
  bool linked() const noexcept { return one_instance; }

  /// Nanoseconds spent inside the plug-ins' process calls so far.
  std::int64_t process_nanoseconds() const noexcept { return process_ns; }

  /// A description of the settings applied, e.g. "preset \"Serial Expansion\", Threshold=-30".
  const std::string& settings_text() const noexcept { return description; }

private:
  std::shared_ptr<hosting::Module> module;
  std::vector<std::unique_ptr<hosting::Plugin>> instances;
  std::unique_ptr<ClapRack> clap;
  std::string name;
  std::string description;
  std::int64_t process_ns = 0;
  std::vector<std::pair<vst3::ParamID, double>> first_block_changes;
  bool started = false;
  bool one_instance = false;
  int file_channels = 1;
  int key_channels = 0;
  hosting::Precision used_precision = hosting::Precision::Float64;
};

/// Loads the module and one instance of `class_name` (empty: the first class) without
/// setting it up, for listings and state files.
std::unique_ptr<hosting::Plugin> load_plugin(const std::filesystem::path& bundle, const std::string& class_name = {});

/// Lists the factory presets: from the IUnitInfo program list that the program-change
/// parameter selects (or, failing that, the first list the controller reports); empty
/// when the plug-in has no program-change parameter or no list.
std::vector<PresetEntry> factory_presets(hosting::Plugin& plugin);

/// "  Title  [min .. max unit]  default D  now TEXT" lines for --list-params.
std::vector<std::string> parameter_listing(hosting::Plugin& plugin);

/// What apply_settings did.
struct AppliedSettings
{
  std::string text;  // e.g. "preset \"Serial Expansion\", Threshold=-30"
  /// The --set and bypass changes (id, normalised value). They were delivered in an empty
  /// block; they go again with the first audio block, for plug-ins that skip the
  /// parameter changes of empty blocks.
  std::vector<std::pair<vst3::ParamID, double>> changes;
};

/// Applies `settings` to a plug-in that has been set up (see the head of this file).
AppliedSettings apply_settings(hosting::Plugin& plugin, const Settings& settings, const Warn& warn);

/// Every setting a user can change, as the plug-in shows it now: "Power 10.0 ms,
/// Attack 10.0 ms, ..." (for picture titles, whatever the settings came from).
std::string values_in_force(hosting::Plugin& plugin);

/// For our own plug-in only, not bypassed, when no --set Threshold is given and the
/// Threshold in force (after --state and --preset) is its default: one line saying so,
/// "Threshold is 0.0 dB, the plug-in's default (no --set Threshold=DB given): what lies
/// below it is turned down".
std::optional<std::string> default_threshold_notice(hosting::Plugin& plugin, const Settings& settings);

/// The plain value of the parameter titled `title` (case-insensitive), if there is one.
std::optional<double> plain_value(hosting::Plugin& plugin, const std::string& title);

}  // namespace Vexa::render
