#pragma once

// The renderer's plug-in rack for a CLAP plug-in file (NAME.clap), driven through our
// strict CLAP host: one instance taking every channel of the file where the chosen
// plug-in's ports take them (our linked stereo plug-in, a keyed one), else one instance
// per channel (dual mono). Offline render mode, activated at the file's rate.
//
// Settings: --set values (plain values in the parameter's units, or a text the plug-in
// reads) and --bypass, flushed before processing starts and sent again at the first
// frame of the first block. A CLAP plug-in has no .vstpreset state nor a program
// list, so the rack refuses --state, --save-state and --preset (cli::UsageError).

#include "cli/render/plugin_rack.h"
#include "hosting/clap_plugin.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vexa::render {

/// Whether `bundle` names a CLAP plug-in file.
bool is_clap_file(const std::filesystem::path& bundle);

/// The options of `settings` a CLAP plug-in cannot take: throws cli::UsageError naming
/// the first one.
void refuse_for_clap(const Settings& settings);

class ClapRack
{
public:
  /// For a config check_rack_config passed: loads the file, creates, configures and
  /// activates the instances. Throws cli::UsageError for a wrong command line (unknown
  /// plug-in or parameter, unreadable value, a layout the plug-in's ports do not take),
  /// std::runtime_error otherwise.
  ClapRack(const RackConfig& config, const Settings& settings, const Warn& warn);
  ClapRack(const ClapRack&) = delete;
  ClapRack& operator=(const ClapRack&) = delete;
  ~ClapRack();

  int channels() const noexcept { return static_cast<int>(instances.size()); }
  const std::string& plugin_name() const noexcept { return name; }
  hosting::Precision precision() const noexcept { return used_precision; }
  std::uint32_t latency() const;
  bool linked() const noexcept { return one_instance; }
  const std::string& settings_text() const noexcept { return description; }

  /// As PluginRack::process; throws std::runtime_error when a process call fails.
  void process(const double* const* in, double* const* out, int frames, const double* const* key);

  /// As values_in_force and plain_value for the first instance.
  std::string values_in_force() const;
  std::optional<double> plain_value(const std::string& title) const;
  /// As default_threshold_notice.
  std::optional<std::string> default_threshold_notice(const Settings& settings) const;

private:
  void run_instance(std::size_t index, const double* const* in, double* const* out, int in_channels,
                    const double* const* key, int frames);

  std::shared_ptr<hosting::ClapModule> module;
  std::vector<std::unique_ptr<hosting::ClapPlugin>> instances;
  std::string name;
  std::string description;
  bool ours = false;
  bool one_instance = false;
  int key_channels = 0;
  hosting::Precision used_precision = hosting::Precision::Float64;
  std::vector<hosting::ClapParamChange> first_block_changes;
  bool started = false;
  // Scratch for the process calls: zeros and discarded outputs for unfed channels, and
  // the 32-bit copies.
  std::vector<std::vector<double>> scratch64;
  std::vector<std::vector<float>> scratch32;
};

}  // namespace Vexa::render
