/*
 * Loads a CLAP plug-in and runs it offline, block by block, either as one instance for all
 * channels or as one mono instance per channel. The constructor does everything that can be
 * refused: it picks the plug-in, settles precision and layout, resolves the settings and activates
 * the instances. process() then feeds each block through run_instance(), whose scratch buffers are
 * shared, so instances run one after another. Settings are flushed before activation and sent
 * again with the first block. The query methods ask the first instance, which stands for all
 * because each gets the same settings.
 */
#include "cli/render/clap_rack.h"

#include "clap/latency.h"
#include "cli/command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace Vexa::render {

namespace {

using cli::lower;
using cli::trim;
using hosting::ClapParam;
using hosting::ClapPlugin;

bool has_flag(const ClapParam& p, std::uint32_t flag) { return (p.flags & flag) != 0; }

/// The plug-in's own text for `value`, else the plain number.
std::string text_of(const ClapPlugin& plugin, const ClapParam& p, double value)
{
  if (const auto text = plugin.value_text(p.id, value)) {
    return *text;
  }
  char buf[64];
  // Six significant digits without trailing zeros: -18.0 reads "-18".
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

/// The parameter titled `title` (case-insensitive; for our plug-ins also the panel's
/// captions); cli::UsageError listing the titles there are otherwise.
ClapParam find_by_title(const ClapPlugin& plugin, bool ours, const std::string& title)
{
  // The loop compares with a lowercased name, so both branches have to yield lower case for
  // anything to match.
  const std::string want = ours ? panel_title(title) : lower(trim(title));
  for (const ClapParam& p : plugin.params()) {
    if (lower(p.name) == want) {
      return p;
    }
  }
  std::string names;
  for (const ClapParam& p : plugin.params()) {
    // Hidden and read-only parameters are left out of the list only; the loop above still finds
    // them by title, and the constructor then refuses a read-only one.
    if (!has_flag(p, clap::CLAP_PARAM_IS_HIDDEN) && !has_flag(p, clap::CLAP_PARAM_IS_READONLY)) {
      names += (names.empty() ? "" : ", ") + p.name;
    }
  }
  throw cli::UsageError("unknown parameter \"" + title + "\" (parameters: " + names + ")");
}

/// The plain value for NAME=VALUE: a number (clamped to the range, with a warning), else
/// a text the plug-in reads. `used` receives the value text for descriptions.
double plain_setting(const ClapPlugin& plugin, const ClapParam& p, const ParameterSetting& s, const Warn& warn,
                     std::string& used)
{
  used = s.value;
  // A value that reads as a number is taken as one and never offered to the plug-in as text. With
  // a range of -60 to 0, "6" becomes 0, and `used` changes from the typed text to the plug-in's
  // text for 0.
  if (const auto plain = parse_plain(s.value, "")) {
    const double v = std::clamp(*plain, p.min, p.max);
    if (v != *plain) {
      used = text_of(plugin, p, v);
      if (warn) {
        warn(p.name + "=" + trim(s.value) + " is out of range, clamped to " + used);
      }
    }
    return v;
  }
  const std::string word = lower(trim(s.value));
  // The switch words count only for a stepped parameter running exactly from 0 to 1. For a stepped
  // 0 to 3, "on" goes to the plug-in's own text reading below.
  if (has_flag(p, clap::CLAP_PARAM_IS_STEPPED) && p.min == 0 && p.max == 1) {
    if (word == "on" || word == "true" || word == "yes") {
      return 1.0;
    }
    if (word == "off" || word == "false" || word == "no") {
      return 0.0;
    }
  }
  // clamp would let a NaN through, since its comparisons are all false, so a result that is not
  // finite ends in the usage error instead.
  if (const auto v = plugin.text_value(p.id, trim(s.value)); v && std::isfinite(*v)) {
    return std::clamp(*v, p.min, p.max);
  }
  throw cli::UsageError("cannot read \"" + s.value + "\" as a value of " + p.name + " (a number from " +
                        text_of(plugin, p, p.min) + " to " + text_of(plugin, p, p.max) + ")");
}

/// The descriptor --class names (name or id; empty: as choose_class picks for our plug-ins,
/// else the first).
const hosting::ClapDescriptor& choose_plugin(const hosting::ClapModule& module, const RackConfig& config)
{
  // Names and ids must match exactly here, case included, unlike parameter titles and preset
  // names.
  const auto find = [&](const std::string& name) -> const hosting::ClapDescriptor* {
    for (const auto& d : module.plugins()) {
      if (d.name == name || d.id == name) {
        return &d;
      }
    }
    return nullptr;
  };
  if (!config.class_name.empty()) {
    if (const auto* d = find(config.class_name)) {
      return *d;
    }
    std::string names;
    for (const auto& d : module.plugins()) {
      names += (names.empty() ? "\"" : ", \"") + d.name + "\"";
    }
    throw cli::UsageError("no plug-in \"" + config.class_name + "\" in the file (plug-ins: " + names + ")");
  }
  // Has to come before front(), which is undefined on an empty list.
  if (module.plugins().empty()) {
    throw std::runtime_error("the file has no plug-in");
  }
  const auto& first = module.plugins().front();
  // The stereo plug-in wins for two channels even when a key is given; the side-chain one is for
  // mono or dual mono. Two channels with a key and dual mono therefore pick the side-chain one.
  // When the wanted plug-in is not in the file, the first one is used.
  if (first.vendor == "Quorlane") {
    if (config.channels == 2 && !config.dual_mono) {
      if (const auto* d = find("VexaTintrel Stereo")) {
        return *d;
      }
    }
    if (config.key_channels > 0 && (config.channels == 1 || config.dual_mono)) {
      if (const auto* d = find("VexaTintrel Sidechain")) {
        return *d;
      }
    }
  }
  return first;
}

// A port that does not exist counts as 0 channels, so callers can loop or compare without checking
// first.
std::uint32_t port_channels(const ClapPlugin& p, bool input, std::size_t port)
{
  const auto& ports = p.ports(input);
  return port < ports.size() ? ports[port].channels : 0;
}

/// Whether `p`'s ports take `channels` each way and, for `key` > 0, a side-chain of `key`
/// channels: a port of as many, or of more, fed the key's last channel beyond its own.
bool takes_layout(const ClapPlugin& p, int channels, int key)
{
  const auto n = static_cast<std::uint32_t>(channels);
  // A plug-in without a side-chain port fails once `key` is above 0; with `key` 0 a side-chain
  // port is ignored, present or not.
  return port_channels(p, true, 0) == n && port_channels(p, false, 0) == n &&
         (key == 0 || port_channels(p, true, 1) >= static_cast<std::uint32_t>(key));
}

}  // namespace

// Goes by the last extension alone, compared exactly; the file is not opened.
bool is_clap_file(const std::filesystem::path& bundle) { return bundle.extension() == ".clap"; }

// Needs nothing but the settings, so the constructor can call it before loading any code.
void refuse_for_clap(const Settings& settings)
{
  if (settings.state) {
    throw cli::UsageError("--state reads a .vstpreset, which a CLAP plug-in does not take");
  }
}

// On return there is at least one instance, and all of them share one plug-in id and the same
// settings and are activated. The other methods rely on this without checking.
ClapRack::ClapRack(const RackConfig& config, const Settings& settings, const Warn& warn)
{
  refuse_for_clap(settings);
  try {
    module = hosting::ClapModule::load(config.bundle);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot load the plug-in " + config.bundle.string() + ": " + e.what());
  }
  const hosting::ClapDescriptor& chosen = choose_plugin(*module, config);
  name = chosen.name;
  // rfind from position 0 tests for a prefix. `ours` turns on the panel captions for --set and the
  // threshold notice.
  ours = chosen.vendor == "Quorlane" && chosen.name.rfind("VexaTintrel", 0) == 0;
  key_channels = config.key_channels;
  const auto create = [&]() {
    try {
      return std::make_unique<ClapPlugin>(module, chosen.id);
    } catch (const std::exception& e) {
      throw std::runtime_error("cannot create the plug-in " + config.bundle.string() + ": " + e.what());
    }
  };
  // Ports can only be asked of an instance, so one is made before the layout is decided; it then
  // becomes instance 0.
  std::unique_ptr<ClapPlugin> first = create();

  used_precision = config.precision;
  // The 0 test comes first so that ports(true)[0] is not read from an empty list.
  const bool wide =
      port_channels(*first, true, 0) == 0 || (first->ports(true)[0].flags & clap::CLAP_AUDIO_PORT_SUPPORTS_64BITS) != 0;
  // Only a default precision falls back to 32-bit; one that was asked for stays as it is.
  if (used_precision == hosting::Precision::Float64 && !wide && !config.precision_given) {
    used_precision = hosting::Precision::Float32;
    if (warn) {
      warn("\"" + name + "\" does not process 64-bit samples; rendering in 32-bit");
    }
  }

  // As the VST3 rack: one instance for every channel where a plug-in was chosen for the
  // file or a side-chain keys it and its ports take that layout; dual mono otherwise.
  const bool named = !config.class_name.empty() || chosen.id != module->plugins().front().id;
  // Two channels with a named plug-in but no key try one instance and fall back to dual mono if
  // the ports differ. With a key, a mismatch is an error instead. Mono without a key skips this,
  // since the loop below makes no further instance for it anyway.
  if (!config.dual_mono && (named || key_channels > 0) && (config.channels > 1 || key_channels > 0)) {
    if (takes_layout(*first, config.channels, key_channels)) {
      one_instance = true;
    } else if (key_channels > 0) {
      throw cli::UsageError(layout_refusal(name, config.channels, key_channels));
    }
  }
  // With a key, this is reached only when dual mono was asked for. Each instance then needs one
  // channel in, one out and at least one of side-chain.
  if (!one_instance && key_channels > 0 && !takes_layout(*first, 1, 1)) {
    throw cli::UsageError(layout_refusal(name, 1, 1));
  }
  instances.push_back(std::move(first));
  for (int c = 1; !one_instance && c < config.channels; ++c) {
    instances.push_back(create());
  }

  // Settings: the preset, then the --set values, then bypass.
  std::vector<std::string> parts;
  if (settings.preset) {
    std::vector<hosting::ClapPresetEntry> presets;
    for (const auto& e : module->presets()) {
      // An entry without ids fits every plug-in. Preset numbers count this filtered list, so they
      // can differ from positions in the module's full list.
      if (e.plugin_ids.empty() ||
          std::find(e.plugin_ids.begin(), e.plugin_ids.end(), chosen.id) != e.plugin_ids.end()) {
        presets.push_back(e);
      }
    }
    const std::string want = trim(*settings.preset);
    const hosting::ClapPresetEntry* found = nullptr;
    for (std::size_t i = 0; i < presets.size() && found == nullptr; ++i) {
      // The first match in list order wins, so a preset named "2" at position 0 is taken before
      // the one numbered 2. Numbers must be written plainly: "02" matches only a name.
      if (lower(presets[i].name) == lower(want) || std::to_string(i) == want) {
        found = &presets[i];
      }
    }
    if (found == nullptr) {
      std::string names;
      for (std::size_t i = 0; i < presets.size(); ++i) {
        names += (names.empty() ? "" : ", ") + std::to_string(i) + " \"" + presets[i].name + "\"";
      }
      throw cli::UsageError("unknown preset \"" + *settings.preset + "\" (presets: " + names + ")");
    }
    // Every instance loads the preset, or the channels of a dual mono render would sound
    // different. It happens before the --set values are flushed, so those override it.
    for (auto& p : instances) {
      if (!p->load_preset(found->location_kind, nullptr, found->load_key.c_str())) {
        throw std::runtime_error("the plug-in cannot load its preset \"" + found->name + "\"");
      }
    }
    parts.push_back("preset \"" + found->name + "\"");
  }
  for (const ParameterSetting& s : settings.sets) {
    const ClapParam p = find_by_title(*instances.front(), ours, s.name);
    if (has_flag(p, clap::CLAP_PARAM_IS_READONLY)) {
      throw std::runtime_error("parameter \"" + p.name + "\" is read-only");
    }
    std::string used;
    const double v = plain_setting(*instances.front(), p, s, warn, used);
    // Ids found on the first instance hold for the others, which are the same plug-in. Setting one
    // parameter twice keeps both entries, in command-line order.
    first_block_changes.push_back({0, p.id, v});
    parts.push_back(p.name + "=" + used);
  }
  if (settings.bypass) {
    const auto& params = instances.front()->params();
    const auto bypass = std::find_if(params.begin(), params.end(),
                                     [](const ClapParam& p) { return has_flag(p, clap::CLAP_PARAM_IS_BYPASS); });
    if (bypass == params.end()) {
      throw std::runtime_error("the plug-in has no bypass parameter");
    }
    // The parameter's maximum means bypassed. Added last, it follows any --set of the same
    // parameter.
    first_block_changes.push_back({0, bypass->id, bypass->max});
    parts.push_back("bypass");
  }
  for (const auto& part : parts) {
    description += (description.empty() ? "" : ", ") + part;
  }
  if (description.empty()) {
    description = "default settings";
  }

  for (auto& p : instances) {
    // Unkeyed, a side-chain port stays unconnected, as a VST3 side-chain bus stays off.
    p->connect_side_chain(key_channels > 0);
    // Flushed before activate(), so that what the plug-in settles on activation, such as its
    // latency, can take the settings into account.
    if (!first_block_changes.empty()) {
      p->flush(first_block_changes);
    }
    p->set_render_mode(clap::CLAP_RENDER_OFFLINE);
    try {
      p->activate(config.sample_rate, static_cast<std::uint32_t>(config.block));
    } catch (const std::exception& e) {
      throw std::runtime_error("cannot set up \"" + name + "\": " + e.what());
    }
  }
  // One buffer per channel of every input port and of the first output port: stereo with a mono
  // side-chain needs 2 + 1 + 2 = 5. Both sample widths are allocated because run_instance() takes
  // output pointers from both. Their length makes config.block the most frames a process() call
  // may have.
  std::size_t buffers = 0;
  for (std::size_t port = 0; port < instances.front()->ports(true).size(); ++port) {
    buffers += port_channels(*instances.front(), true, port);
  }
  buffers += port_channels(*instances.front(), false, 0);
  scratch64.assign(buffers, std::vector<double>(static_cast<std::size_t>(config.block)));
  scratch32.assign(buffers, std::vector<float>(static_cast<std::size_t>(config.block)));
}

ClapRack::~ClapRack() = default;

// Taken from the first instance; a plug-in without the latency extension counts as 0.
std::uint32_t ClapRack::latency() const
{
  const auto* ext = instances.front()->extension<clap::clap_plugin_latency>(clap::CLAP_EXT_LATENCY);
  return ext != nullptr ? ext->get(instances.front()->raw()) : 0u;
}

// `in` and `out` hold `in_channels` pointers each; a null `key` means unkeyed. `out` is written
// only after the plug-in has run.
void ClapRack::run_instance(std::size_t index, const double* const* in, double* const* out, int in_channels,
                            const double* const* key, int frames)
{
  ClapPlugin& p = *instances[index];
  const auto n = static_cast<std::size_t>(frames);
  const bool wide = used_precision == hosting::Precision::Float64;
  std::size_t next = 0;
  std::vector<const double*> in64, aux64;
  std::vector<double*> out64;
  std::vector<const float*> in32, aux32;
  std::vector<float*> out32;
  // Copies every channel fed in (so that in and out may alias, and for 32-bit samples).
  const auto feed = [&](const double* from, std::vector<const double*>& to64, std::vector<const float*>& to32) {
    std::vector<double>& b64 = scratch64[next];
    std::vector<float>& b32 = scratch32[next];
    ++next;
    if (wide) {
      from != nullptr ? std::copy_n(from, n, b64.begin()) : std::fill_n(b64.begin(), n, 0.0);
      to64.push_back(b64.data());
    } else {
      if (from != nullptr) {
        std::transform(from, from + n, b32.begin(), [](double v) { return static_cast<float>(v); });
      } else {
        std::fill_n(b32.begin(), n, 0.0f);
      }
      to32.push_back(b32.data());
    }
  };
  // Port channels beyond those given get silence: a mono instance with a two-channel input port
  // has in[0] on the first and zeros on the second.
  for (std::uint32_t c = 0; c < port_channels(p, true, 0); ++c) {
    feed(static_cast<int>(c) < in_channels ? in[c] : nullptr, in64, in32);
  }
  // Unkeyed, the side-chain port gets no channels (see connect_side_chain).
  const std::uint32_t side = key != nullptr ? port_channels(p, true, 1) : 0;
  for (std::uint32_t c = 0; c < side; ++c) {
    // `key` holds all key channels for a single instance, but just one per instance in dual mono.
    // A mono key into a two-channel port gives min(1, 0) = 0 for the second channel, so both hear
    // the same key.
    const int available = one_instance ? key_channels : 1;
    feed(key[std::min(static_cast<int>(c), available - 1)], aux64, aux32);
  }
  // Outputs follow the buffers actually fed. Stereo with a mono key uses 0 and 1 for input, 2 for
  // the key, 3 and 4 for output; unkeyed, the outputs are 2 and 3.
  const std::size_t first_out = next;
  const std::uint32_t outs = port_channels(p, false, 0);
  for (std::uint32_t c = 0; c < outs; ++c) {
    out64.push_back(scratch64[first_out + c].data());
    out32.push_back(scratch32[first_out + c].data());
  }
  const std::vector<hosting::ClapParamChange> none;
  const auto& changes = started ? none : first_block_changes;
  const clap::clap_process_status status =
      wide ? p.process(in64, out64, static_cast<std::uint32_t>(frames), changes, aux64)
           : p.process(in32, out32, static_cast<std::uint32_t>(frames), changes, aux32);
  // Every other status, sleep included, counts as success, and later blocks are still processed.
  if (status == clap::CLAP_PROCESS_ERROR) {
    throw std::runtime_error("the plug-in's process call failed");
  }
  // Port outputs beyond the caller's channels are dropped.
  for (int c = 0; c < in_channels && c < static_cast<int>(outs); ++c) {
    if (wide) {
      std::copy_n(out64[static_cast<std::size_t>(c)], n, out[c]);
    } else {
      std::transform(out32[static_cast<std::size_t>(c)], out32[static_cast<std::size_t>(c)] + n, out[c],
                     [](float v) { return static_cast<double>(v); });
    }
  }
}

void ClapRack::process(const double* const* in, double* const* out, int frames, const double* const* key)
{
  if (one_instance) {
    run_instance(0, in, out, static_cast<int>(port_channels(*instances.front(), true, 0)), key, frames);
  } else {
    for (std::size_t i = 0; i < instances.size(); ++i) {
      // A mono key is shared by every instance; otherwise instance i gets key channel i, so `key`
      // must then have a channel for each instance.
      const double* const* k = key == nullptr ? nullptr : key_channels == 1 ? key : key + i;
      run_instance(i, in + i, out + i, 1, k, frames);
    }
  }
  // Set after all instances have run: set inside run_instance(), it would keep the first-block
  // changes from every dual mono instance but the first.
  started = true;
}

// Values are read back from the instance rather than from the settings, so those left at their
// default are listed too.
std::string ClapRack::values_in_force() const
{
  const ClapPlugin& p = *instances.front();
  std::string text;
  for (const ClapParam& param : p.params()) {
    if (has_flag(param, clap::CLAP_PARAM_IS_HIDDEN) || has_flag(param, clap::CLAP_PARAM_IS_READONLY) ||
        has_flag(param, clap::CLAP_PARAM_IS_BYPASS)) {
      continue;
    }
    text += (text.empty() ? "" : ", ") + param.name + " " + text_of(p, param, p.value(param.id));
  }
  return text;
}

// Ignores case but, unlike the --set lookup, neither trims nor knows panel captions; an unknown
// title gives nullopt instead of an error.
std::optional<double> ClapRack::plain_value(const std::string& title) const
{
  const ClapPlugin& p = *instances.front();
  for (const ClapParam& param : p.params()) {
    if (lower(param.name) == lower(title)) {
      return p.value(param.id);
    }
  }
  return std::nullopt;
}

std::optional<std::string> ClapRack::default_threshold_notice(const Settings& settings) const
{
  if (settings.bypass || !ours) {
    return std::nullopt;
  }
  // Any --set of the threshold silences the notice, even one that repeats the default.
  for (const ParameterSetting& s : settings.sets) {
    if (lower(trim(s.name)) == "threshold") {
      return std::nullopt;
    }
  }
  const ClapPlugin& p = *instances.front();
  for (const ClapParam& param : p.params()) {
    if (lower(param.name) == "threshold") {
      const double now = p.value(param.id);
      // A preset that moved the threshold also silences it; the small tolerance keeps rounding
      // from counting as a move.
      if (std::fabs(now - param.default_value) >= 1e-12) {
        return std::nullopt;
      }
      return "Threshold is " + text_of(p, param, now) +
             ", the plug-in's default (no --set Threshold=DB given): what lies below it is turned down";
    }
  }
  return std::nullopt;
}

}  // namespace Vexa::render
