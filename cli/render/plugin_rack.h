#pragma once

// The plug-in as the renderer drives it: one instance per audio channel (the plug-ins we
// render are mono; a file with several channels is rendered dual mono), all loaded from
// one VST3 module and given the same settings, the way a DAW does it.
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
};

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

  int channels() const noexcept { return static_cast<int>(instances.size()); }
  hosting::Plugin& instance(int channel) { return *instances.at(static_cast<std::size_t>(channel)); }
  const std::string& plugin_name() const noexcept { return name; }
  hosting::Precision precision() const noexcept { return used_precision; }
  /// The latency the first instance reports, in frames.
  std::uint32_t latency() const { return instances.front()->latency(); }

  /// Processes `frames` (≤ block) frames of channel c from in[c] to out[c] (may alias).
  /// The first call also carries the settings' changes again (see AppliedSettings).
  /// Throws std::runtime_error when the plug-in's process call fails.
  void process(const double* const* in, double* const* out, int frames);

  /// Nanoseconds spent inside the plug-ins' process calls so far.
  std::int64_t process_nanoseconds() const noexcept { return process_ns; }

  /// A description of the settings applied, e.g. "preset \"Serial Expansion\", Threshold=-30".
  const std::string& settings_text() const noexcept { return description; }

private:
  std::shared_ptr<hosting::Module> module;
  std::vector<std::unique_ptr<hosting::Plugin>> instances;
  std::string name;
  std::string description;
  std::int64_t process_ns = 0;
  std::vector<std::pair<vst3::ParamID, double>> first_block_changes;
  bool started = false;
  hosting::Precision used_precision = hosting::Precision::Float64;
};

/// Loads the module and one instance without setting it up, for listings and state files.
std::unique_ptr<hosting::Plugin> load_plugin(const std::filesystem::path& bundle);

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
