/*
 * Turns a plug-in bundle and a set of user settings into something that renders blocks of audio,
 * and reports on its presets, parameters and values. The PluginRack constructor checks the
 * configuration, hands CLAP files to a ClapRack, and otherwise loads the VST3 module, picks a
 * class, sets up one instance for the whole layout or one per channel, and applies the settings to
 * each. Settings go in a fixed order: state file, factory preset, named values, bypass, so later
 * ones win. Helpers turn typed names and texts into parameter ids and normalised values. Problems
 * with what the user typed are mostly thrown as cli::UsageError, and failures of the plug-in or
 * its files as std::runtime_error.
 */
#include "cli/render/plugin_rack.h"

#include "cli/command_line.h"
#include "cli/render/clap_rack.h"
#include "cli/render/vstpreset.h"
#include "hosting/text.h"
#include "vst3/edit_controller.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace Vexa::render {

namespace {

using cli::lower;
using cli::trim;
using vst3::ParameterInfo;

bool has_flag(const hosting::ParameterDescription& p, std::int32_t flag) { return (p.flags & flag) != 0; }

/// The plug-in's own text for a normalised value, else the plain number.
std::string value_text(hosting::Plugin& plugin, const hosting::ParameterDescription& p, double normalized)
{
  try {
    return plugin.value_text(p.id, normalized);
  } catch (const std::exception&) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", plugin.to_plain(p.id, normalized));
    return buf;
  }
}

// A unit of "-" counts as no unit, so "3" with units "-" stays "3", while "-12" with units "dB"
// becomes "-12 dB".
std::string with_units(const std::string& text, const hosting::ParameterDescription& p)
{
  const std::string u = trim(p.units);
  return u.empty() || u == "-" ? text : text + " " + u;
}

bool is_ours(hosting::Plugin& plugin) { return is_our_class(plugin.module(), plugin.class_info()); }

// Matches without regard to case, and the first match wins when titles repeat. Hidden and
// read-only parameters can be found here too, so callers that set values must test the flags
// themselves; the error message lists just those a user would normally set.
hosting::ParameterDescription find_by_title(hosting::Plugin& plugin, const std::string& title)
{
  // For our own classes the editor's captions are accepted as well: "RMS" becomes "power" through
  // panel_title. Both branches give lower-case text, which the comparison below needs.
  const std::string want = is_ours(plugin) ? panel_title(title) : lower(trim(title));
  const auto all = plugin.parameters();
  for (const auto& p : all) {
    if (lower(p.title) == want) {
      return p;
    }
  }
  std::string names;
  for (const auto& p : all) {
    if (has_flag(p, ParameterInfo::kIsHidden) || has_flag(p, ParameterInfo::kIsReadOnly) ||
        has_flag(p, ParameterInfo::kIsProgramChange)) {
      continue;
    }
    names += (names.empty() ? "" : ", ") + p.title;
  }
  throw cli::UsageError("unknown parameter \"" + title + "\" (parameters: " + names + ")");
}

// Returns the first parameter carrying the flag, or nothing. It finds the program selector and the
// bypass switch, which have a flag to know them by whatever their titles are.
std::optional<hosting::ParameterDescription> find_by_flag(hosting::Plugin& plugin, std::int32_t flag)
{
  for (const auto& p : plugin.parameters()) {
    if (has_flag(p, flag)) {
      return p;
    }
  }
  return std::nullopt;
}

/// The normalised value to send for NAME=VALUE; warns when the plug-in clamps it.
/// `used` receives the value text for descriptions: the one given, or the clamped one.
double normalized_setting(hosting::Plugin& plugin, const hosting::ParameterDescription& p, const ParameterSetting& s,
                          const Warn& warn, std::string& used)
{
  used = s.value;
  // Numbers are tried first, so "1" given for an on/off parameter is converted as a plain value
  // and does not reach the word checks below.
  if (const auto plain = parse_plain(s.value, p.units)) {
    const double a = plugin.to_plain(p.id, 0.0);
    const double b = plugin.to_plain(p.id, 1.0);
    // The plain value at normalised 0 may be the larger one when a scale runs downwards, so the
    // ends are sorted before the range test.
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    double n = plugin.to_normalized(p.id, *plain);
    // This must come before the clamp: std::clamp hands a NaN back unchanged, and it would then be
    // sent to the plug-in.
    if (!std::isfinite(n)) {
      throw std::runtime_error("the plug-in cannot convert " + p.title + "=" + s.value);
    }
    n = std::clamp(n, 0.0, 1.0);
    // The margin keeps rounding in the plug-in's conversions from causing a warning at the ends of
    // the range. For a range of -60 to 0 it is 1e-9 * 60 = 6e-8, and for spans under 1 it stays at
    // 1e-9.
    const double tolerance = 1e-9 * std::max(1.0, hi - lo);
    if (*plain < lo - tolerance || *plain > hi + tolerance) {
      // The description should show what is in force and not what was typed, so the text is read
      // back from the clamped value.
      used = value_text(plugin, p, n);
      if (warn) {
        warn(p.title + "=" + trim(s.value) + " is out of range, clamped to " + with_units(used, p));
      }
    }
    return n;
  }
  const std::string word = lower(trim(s.value));
  // A step count of 1 means two states, so the usual words work even when the plug-in's own texts
  // differ, such as "Engaged". Other words fall through to the plug-in's parser.
  if (p.step_count == 1) {
    if (word == "on" || word == "true" || word == "yes") {
      return 1.0;
    }
    if (word == "off" || word == "false" || word == "no") {
      return 0.0;
    }
  }
  // A text only the plug-in can read (a list entry, "on"). Lax parsers read any text
  // as some number, so the answer counts only when the plug-in's own text for it is the
  // text given, or when the plug-in gives no text at all.
  if (const auto n = plugin.value_from_text(p.id, trim(s.value)); n && std::isfinite(*n)) {
    const double v = std::clamp(*n, 0.0, 1.0);
    // This calls the plug-in directly and not through the value_text helper, because the helper
    // replaces a missing text with a number and the two cases have to be told apart here.
    try {
      if (lower(trim(plugin.value_text(p.id, v))) == word) {
        return v;
      }
    } catch (const std::exception&) {
      // The plug-in gives no text to compare with, so its parser's answer is taken as it is.
      return v;
    }
  }
  throw cli::UsageError("cannot read \"" + s.value + "\" as a value of " + p.title + " (a number from " +
                        value_text(plugin, p, 0.0) + " to " + with_units(value_text(plugin, p, 1.0), p) + ")");
}

// Accepts a preset's number or its name, the name without regard to case. Text made up of digits
// alone is treated as a number only: "12" selects index 12 or fails, and is not looked up among
// the names.
int resolve_preset(const std::vector<PresetEntry>& presets, const std::string& wanted)
{
  const std::string t = trim(wanted);
  // The lambda takes unsigned char because std::isdigit is undefined for negative char values,
  // which bytes of UTF-8 text can be. The empty check is needed since all_of is true for an empty
  // string.
  const bool numeric = !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
  if (numeric) {
    // A number too large for long saturates, matches no index and ends in the error below.
    const long index = std::strtol(t.c_str(), nullptr, 10);
    for (const auto& e : presets) {
      if (e.index == index) {
        return e.index;
      }
    }
  } else {
    for (const auto& e : presets) {
      if (lower(e.name) == lower(t)) {
        return e.index;
      }
    }
  }
  std::string names;
  for (const auto& e : presets) {
    names += (names.empty() ? "" : ", ") + std::to_string(e.index) + " \"" + e.name + "\"";
  }
  throw cli::UsageError("unknown preset \"" + wanted + "\" (presets: " + names + ")");
}

void flush(hosting::Plugin& plugin)
{
  // An empty block delivers the queued changes before any audio, as hosts do.
  plugin.process_block(0);
}

// Makes an arrangement with the wanted number of speakers. Mono and stereo use the standard
// constants; other counts set that many low bits, so 6 channels give (1 << 6) - 1 = 63. From 64 up
// all bits are set, because shifting a 64-bit value by 64 is undefined.
vst3::SpeakerArrangement speakers_for(int channels)
{
  if (channels == 1) {
    return vst3::SpeakerArr::kMono;
  }
  if (channels == 2) {
    return vst3::SpeakerArr::kStereo;
  }
  return channels >= 64 ? ~vst3::SpeakerArrangement(0) : (vst3::SpeakerArrangement(1) << channels) - 1;
}

/// The first input bus of type kAux, or -1.
vst3::int32 aux_input_bus(const hosting::Plugin& plugin)
{
  for (const auto& b : plugin.buses(vst3::kAudio, vst3::kInput)) {
    if (b.bus_type == vst3::kAux) {
      return b.index;
    }
  }
  return -1;
}

/// `base` proposing `channels` each way on the main buses and, for `key` > 0, `key`
/// channels on the first side-chain bus (switched on); other buses keep their own.
hosting::ProcessConfig with_layout(const hosting::Plugin& plugin, hosting::ProcessConfig base, int channels, int key)
{
  // Without a key this is -1, which equals no bus index, so side-chain buses fall through to their
  // own arrangement below.
  const vst3::int32 side = key > 0 ? aux_input_bus(plugin) : -1;
  for (const auto& b : plugin.buses(vst3::kAudio, vst3::kInput)) {
    base.input_arrangements.push_back(b.bus_type == vst3::kMain ? speakers_for(channels)
                                      : b.index == side         ? speakers_for(key)
                                                                : b.arrangement);
  }
  for (const auto& b : plugin.buses(vst3::kAudio, vst3::kOutput)) {
    base.output_arrangements.push_back(b.bus_type == vst3::kMain ? speakers_for(channels) : b.arrangement);
  }
  base.activate_aux_buses = key > 0;
  return base;
}

/// Whether the set-up plug-in took `channels` each way and a `key`-channel side-chain.
bool takes_layout(const hosting::Plugin& plugin, const hosting::SetupResults& results, int channels, int key)
{
  // The plug-in may answer a proposal with a different layout, so the channel counts are read back
  // after setup and the result code alone is not relied on. The bus indexes are tested first
  // because the channel queries after them need a real bus.
  if (results.bus_arrangements != vst3::kResultOk || plugin.main_input_bus() < 0 || plugin.main_output_bus() < 0 ||
      plugin.input_channels(plugin.main_input_bus()) != channels ||
      plugin.output_channels(plugin.main_output_bus()) != channels) {
    return false;
  }
  const vst3::int32 side = aux_input_bus(plugin);
  // Without a key, any side-chain bus is accepted as it stands. With one, the first side-chain bus
  // must exist and have exactly the key's channel count.
  return key == 0 || (side >= 0 && plugin.input_channels(side) == key);
}

/// One block through `plugin`'s own bus buffers: its main input channels from in[c], its
/// side-chain channels from key[k] (the key's last channel for any beyond it; silence
/// without a key), its main output channels into out[c].
vst3::tresult process_buses(hosting::Plugin& plugin, const double* const* in, double* const* out,
                            const double* const* key, int frames)
{
  // The buffers touched must be those of the precision given at setup, so every copy in and out
  // branches on this. In 32-bit the doubles are converted on the way in and back on the way out.
  const bool wide = plugin.config().precision == hosting::Precision::Float64;
  const auto n = static_cast<std::size_t>(frames);
  const auto feed = [&](vst3::int32 bus, const double* const* from, int available) {
    for (vst3::int32 c = 0; c < plugin.input_channels(bus); ++c) {
      // A null source means silence, which is still written so that the bus does not replay what
      // an earlier block left in its buffer.
      const double* x = from != nullptr ? from[std::min(c, available - 1)] : nullptr;
      if (wide) {
        auto to = plugin.input64(bus, c);
        x ? std::copy_n(x, n, to.begin()) : std::fill_n(to.begin(), n, 0.0);
      } else {
        auto to = plugin.input32(bus, c);
        if (x) {
          std::transform(x, x + n, to.begin(), [](double v) { return static_cast<float>(v); });
        } else {
          std::fill_n(to.begin(), n, 0.0f);
        }
      }
    }
  };
  const vst3::int32 main = plugin.main_input_bus();
  const vst3::int32 side = aux_input_bus(plugin);
  const int channels = plugin.input_channels(main);
  feed(main, in, channels);
  if (side >= 0) {
    // Without a key the count is not used to read anything, so 1 merely stands in for it.
    feed(side, key, key != nullptr ? plugin.input_channels(side) : 1);
  }
  const vst3::tresult r = plugin.process_block(frames);
  const vst3::int32 to = plugin.main_output_bus();
  // `out` needs a pointer for each channel of the main output bus. The rack comes here only with
  // layouts that takes_layout has accepted, so that count is the one it asked for.
  for (vst3::int32 c = 0; c < plugin.output_channels(to); ++c) {
    if (wide) {
      const auto y = plugin.output64(to, c);
      std::copy_n(y.begin(), n, out[c]);
    } else {
      const auto y = plugin.output32(to, c);
      std::transform(y.begin(), y.begin() + frames, out[c], [](float v) { return static_cast<double>(v); });
    }
  }
  return r;
}

}  // namespace

std::string channels_text(int n) { return std::to_string(n) + (n == 1 ? " channel" : " channels"); }

std::string layout_refusal(const std::string& name, int channels, int key)
{
  return "\"" + name + "\" cannot take " + channels_text(channels) + " keyed from a side-chain of " +
         channels_text(key) + " (choose another --class, or a side-chain file it takes)";
}

// Rejects what no plug-in could render before anything is loaded. The error_code overload of
// exists() does not throw, so a path that cannot be examined is reported in the same way as a
// missing one.
void check_rack_config(const RackConfig& config)
{
  if (config.channels < 1) {
    throw std::runtime_error("no audio channels to render");
  }
  std::error_code ec;
  if (!std::filesystem::exists(config.bundle, ec)) {
    throw std::runtime_error("no plug-in at " + config.bundle.string() + " (build it, or name one with --plugin)");
  }
  const int key = config.key_channels;
  // In dual mono each instance has one key channel: the shared one, or the one with its own index.
  // Two audio channels thus go with a key of 1 or 2 channels, while 3 would leave a key channel
  // with no instance.
  if (key > 0 && config.dual_mono && key != 1 && key != config.channels) {
    throw cli::UsageError(
        "--dual-mono keys each channel from a mono side-chain, or from the side-chain's channel "
        "of the same index: a " +
        std::to_string(key) + "-channel side-chain does not fit " + std::to_string(config.channels) + " channels");
  }
}

/// A whole-string decimal number, optionally followed by the parameter's units.
std::optional<double> parse_plain(const std::string& text, const std::string& units)
{
  const std::string t = trim(text);
  if (t.empty()) {
    return std::nullopt;
  }
  // strtod leaves `end` at the first character it did not use, and what remains must be empty or
  // the units. With units "dB", "-12" and "-12 db" both give -12, while "-12 Hz" gives nothing.
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str()) {
    return std::nullopt;
  }
  const std::string rest = lower(trim(end));
  if (!rest.empty() && rest != lower(trim(units))) {
    return std::nullopt;
  }
  // strtod also reads "inf" and "nan", and turns an overflow such as "1e400" into infinity. These
  // are treated as not being numbers.
  if (!std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

/// Our editor panel's captions, where they differ from the parameters' titles.
constexpr std::pair<const char*, const char*> kPanelLabels[] = {
    {"rms", "Power"},
    {"max reduc", "Max reduction"},
    {"make up", "Makeup Gain"},
};

// Gives a lower-case title ready to compare with lower-cased parameter titles: "Make Up" becomes
// "makeup gain". A name that is not a caption comes back trimmed and in lower case.
std::string panel_title(const std::string& name)
{
  const std::string want = lower(trim(name));
  for (const auto& [label, title] : kPanelLabels) {
    if (want == label) {
      return lower(title);
    }
  }
  return want;
}

// Looks first in the directory above the one holding the running program, so /x/bin/tool leads to
// /x/VexaTintrel.vst3, and then in the user's ~/.vst3.
std::filesystem::path default_bundle()
{
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::filesystem::path beside;
  if (!ec) {
    beside = exe.parent_path().parent_path() / "VexaTintrel.vst3";
  }
  if (!beside.empty() && std::filesystem::exists(beside, ec)) {
    return beside;
  }
  if (const char* home = std::getenv("HOME")) {
    const std::filesystem::path installed = std::filesystem::path(home) / ".vst3" / "VexaTintrel.vst3";
    if (std::filesystem::exists(installed, ec)) {
      return installed;
    }
  }
  // Nothing was found, so the expected place is returned anyway; the existence check in the
  // loading code then names that path in its message.
  return beside.empty() ? std::filesystem::path("VexaTintrel.vst3") : beside;
}

// Creates a single instance without setting it up for audio, for callers that want a plug-in
// outside a rack. choose_class stays outside the try blocks so that its UsageError reaches the
// caller unwrapped.
std::unique_ptr<hosting::Plugin> load_plugin(const std::filesystem::path& bundle, const std::string& class_name)
{
  std::error_code ec;
  if (!std::filesystem::exists(bundle, ec)) {
    throw std::runtime_error("no plug-in at " + bundle.string() + " (build it, or name one with --plugin)");
  }
  std::shared_ptr<hosting::Module> module;
  try {
    module = hosting::Module::load(bundle);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot load the plug-in " + bundle.string() + ": " + e.what());
  }
  RackConfig config;
  config.class_name = class_name;
  const std::string chosen = choose_class(*module, config);
  try {
    return std::make_unique<hosting::Plugin>(module, chosen);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot load the plug-in " + bundle.string() + ": " + e.what());
  }
}

// A class named by the user must exist. Otherwise our own module gets a class that suits the
// layout, and any other module an empty name. The constructor also reads an empty result as
// "nobody chose a class", which rules out one shared instance unless there is a key.
std::string choose_class(const hosting::Module& module, const RackConfig& config)
{
  const auto has = [&](const std::string& name) {
    return std::any_of(module.classes().begin(), module.classes().end(),
                       [&](const hosting::ClassInfo& c) { return c.name == name; });
  };
  if (!config.class_name.empty()) {
    if (has(config.class_name)) {
      return config.class_name;
    }
    std::string names;
    for (const auto& c : module.classes()) {
      names += (names.empty() ? "\"" : ", \"") + c.name + "\"";
    }
    throw cli::UsageError("no class \"" + config.class_name + "\" in the module (classes: " + names + ")");
  }
  if (std::any_of(module.classes().begin(), module.classes().end(),
                  [&](const hosting::ClassInfo& c) { return is_our_class(module, c); })) {
    // The stereo test comes first, so a keyed stereo file also gets the stereo class unless dual
    // mono was asked for.
    if (config.channels == 2 && !config.dual_mono && has("VexaTintrel Stereo")) {
      return "VexaTintrel Stereo";
    }
    if (config.key_channels > 0 && (config.channels == 1 || config.dual_mono) && has("VexaTintrel Sidechain")) {
      return "VexaTintrel Sidechain";
    }
  }
  return {};  // the first audio class
}

// Returns an empty list, not an error, when the plug-in has no controller, no program selector or
// no unit information. Each entry's index equals its position in the list, which apply_settings
// relies on when it looks up the chosen name.
std::vector<PresetEntry> factory_presets(hosting::Plugin& plugin)
{
  std::vector<PresetEntry> list;
  if (!plugin.controller()) {
    return list;
  }
  const auto program = find_by_flag(plugin, ParameterInfo::kIsProgramChange);
  if (!program) {
    return list;
  }
  // The unit interface may sit on the controller or on the component, so both are asked.
  auto units = hosting::query<vst3::IUnitInfo>(plugin.controller());
  if (!units) {
    units = hosting::query<vst3::IUnitInfo>(plugin.component());
  }
  if (!units) {
    return list;
  }

  // Some plug-ins answer getProgramListInfo(0) while reporting a count of 0, so look at
  // index 0 in any case.
  const vst3::int32 count = std::max<vst3::int32>(units->getProgramListCount(), 1);
  std::optional<vst3::ProgramListInfo> chosen;
  for (vst3::int32 i = 0; i < count; ++i) {
    vst3::ProgramListInfo info{};
    if (units->getProgramListInfo(i, &info) != vst3::kResultOk) {
      continue;
    }
    // The list whose id equals the selector's parameter id is the one it switches. If none
    // matches, the first list that could be read is used.
    if (static_cast<vst3::ParamID>(info.id) == program->id) {
      chosen = info;
      break;
    }
    if (!chosen) {
      chosen = info;
    }
  }
  if (!chosen) {
    return list;
  }
  // The limit keeps a nonsensical program count from producing an endless list. A program without
  // a readable name still gets an entry, so the positions stay in step with the indexes.
  for (vst3::int32 k = 0; k < chosen->programCount && k < 4096; ++k) {
    vst3::String128 name{};
    std::string text;
    if (units->getProgramName(chosen->id, k, name) == vst3::kResultOk) {
      text = hosting::to_utf8(name, 128);
    }
    list.push_back({k, text.empty() ? "Program " + std::to_string(k) : text});
  }
  return list;
}

std::vector<std::string> parameter_listing(hosting::Plugin& plugin)
{
  struct Row
  {
    std::string title, range, def, now, notes;
  };
  std::vector<Row> rows;
  // The headings are an ordinary row, so the width calculation below covers them too.
  rows.push_back({"Title", "Range", "Default", "Now", ""});
  for (const auto& p : plugin.parameters()) {
    Row r;
    r.title = p.title;
    r.range = value_text(plugin, p, 0.0) + " .. " + with_units(value_text(plugin, p, 1.0), p);
    r.def = with_units(value_text(plugin, p, p.default_normalized), p);
    r.now = with_units(value_text(plugin, p, plugin.normalized(p.id)), p);
    std::vector<std::string> notes;
    if (has_flag(p, ParameterInfo::kIsBypass)) {
      notes.push_back("bypass");
    }
    if (has_flag(p, ParameterInfo::kIsProgramChange)) {
      notes.push_back("preset selector (use --preset)");
    }
    if (has_flag(p, ParameterInfo::kIsReadOnly)) {
      notes.push_back("read-only");
    }
    if (has_flag(p, ParameterInfo::kIsHidden)) {
      notes.push_back("hidden");
    }
    for (const auto& n : notes) {
      r.notes += (r.notes.empty() ? "" : ", ") + n;
    }
    rows.push_back(r);
  }
  std::size_t w[4] = {0, 0, 0, 0};
  for (const auto& r : rows) {
    w[0] = std::max(w[0], r.title.size());
    w[1] = std::max(w[1], r.range.size());
    w[2] = std::max(w[2], r.def.size());
    w[3] = std::max(w[3], r.now.size());
  }
  // The subtraction cannot wrap below zero because n is the widest entry of that column. Two more
  // spaces separate the columns: "Gain" in a column of width 9 gets 9 - 4 + 2 = 7.
  const auto pad = [](const std::string& s, std::size_t n) { return s + std::string(n - s.size() + 2, ' '); };
  std::vector<std::string> lines;
  for (const auto& r : rows) {
    std::string line = pad(r.title, w[0]) + pad(r.range, w[1]) + pad(r.def, w[2]) + pad(r.now, w[3]) + r.notes;
    while (!line.empty() && line.back() == ' ') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// Applies the settings in order and returns a description together with the changes made by named
// values and bypass. The state and the preset are not among those changes. With nothing to apply,
// the text is "default settings".
AppliedSettings apply_settings(hosting::Plugin& plugin, const Settings& settings, const Warn& warn)
{
  AppliedSettings applied;
  std::vector<std::string> parts;
  // This comes before the controller check, so a state can be applied even to a plug-in that has
  // no controller.
  if (settings.state) {
    const PresetFile preset = read_preset(*settings.state);
    apply_preset(plugin, preset, settings.state->string());
    parts.push_back("state " + settings.state->filename().string());
  }

  if (settings.preset || !settings.sets.empty() || settings.bypass) {
    if (!plugin.controller()) {
      throw std::runtime_error("the plug-in has no edit controller, so it has no parameters to set");
    }
  }

  if (settings.preset) {
    const auto program = find_by_flag(plugin, ParameterInfo::kIsProgramChange);
    const auto presets = factory_presets(plugin);
    if (!program || presets.empty()) {
      throw std::runtime_error("the plug-in has no factory presets");
    }
    const int index = resolve_preset(presets, *settings.preset);
    const int count = static_cast<int>(presets.size());
    // A stepped selector spreads its programs evenly over 0 to 1: index 3 of 8 programs, with a
    // step count of 7, gives 3 / 7 = 0.43. Without a step count the length of the list is used
    // instead, and a single program gives 0. The min below covers a list longer than the step
    // count allows.
    const double n = program->step_count > 0 ? static_cast<double>(index) / program->step_count
                     : count > 1             ? static_cast<double>(index) / (count - 1)
                                             : 0.0;
    plugin.set_parameter(program->id, std::min(n, 1.0));
    // The preset is delivered in a block of its own, before any named value is queued, so that the
    // values given with --set land on top of it.
    flush(plugin);
    parts.push_back("preset \"" + presets[static_cast<std::size_t>(index)].name + "\"");
  }

  bool queued = false;
  for (const ParameterSetting& s : settings.sets) {
    const auto p = find_by_title(plugin, s.name);
    if (has_flag(p, ParameterInfo::kIsReadOnly)) {
      throw std::runtime_error("parameter \"" + p.title + "\" is read-only");
    }
    if (has_flag(p, ParameterInfo::kIsProgramChange)) {
      // Its plain value is not the preset number: the preset goes through --preset.
      throw std::runtime_error("\"" + p.title + "\" selects the factory preset: use --preset " + s.value +
                               " instead of --set (see --list-presets)");
    }
    std::string used;
    const double n = normalized_setting(plugin, p, s, warn, used);
    plugin.set_parameter(p.id, n);
    // Kept so that PluginRack::process can queue the same values again with the first block of
    // audio.
    applied.changes.emplace_back(p.id, n);
    queued = true;
    parts.push_back(p.title + "=" + used);
  }

  if (settings.bypass) {
    const auto bypass = find_by_flag(plugin, ParameterInfo::kIsBypass);
    if (!bypass) {
      throw std::runtime_error("the plug-in has no bypass parameter");
    }
    plugin.set_parameter(bypass->id, 1.0);
    applied.changes.emplace_back(bypass->id, 1.0);
    queued = true;
    parts.push_back("bypass");
  }
  // Named values and bypass go out together in a single empty block, and none is run when there is
  // nothing to deliver.
  if (queued) {
    flush(plugin);
  }

  for (const auto& part : parts) {
    applied.text += (applied.text.empty() ? "" : ", ") + part;
  }
  if (applied.text.empty()) {
    applied.text = "default settings";
  }
  return applied;
}

// Describes what the plug-in reports now, including values that came from a state or a preset,
// whereas the text of apply_settings describes what was asked for.
std::string values_in_force(hosting::Plugin& plugin)
{
  std::string text;
  if (!plugin.controller()) {
    return text;
  }
  for (const auto& p : plugin.parameters()) {
    if (has_flag(p, ParameterInfo::kIsHidden) || has_flag(p, ParameterInfo::kIsReadOnly) ||
        has_flag(p, ParameterInfo::kIsProgramChange) || has_flag(p, ParameterInfo::kIsBypass)) {
      continue;
    }
    text += (text.empty() ? "" : ", ") + p.title + " " + with_units(value_text(plugin, p, plugin.normalized(p.id)), p);
  }
  return text;
}

std::optional<std::string> default_threshold_notice(hosting::Plugin& plugin, const Settings& settings)
{
  if (settings.bypass || !plugin.controller() || !is_ours(plugin)) {
    return std::nullopt;
  }
  // Naming the threshold with --set silences the notice even if the value given is the default,
  // since the user has then made a choice.
  for (const ParameterSetting& s : settings.sets) {
    if (lower(trim(s.name)) == "threshold") {
      return std::nullopt;
    }
  }
  for (const auto& p : plugin.parameters()) {
    if (lower(p.title) != "threshold") {
      continue;
    }
    // Only the default is worth a word: a preset or a --state that sets another value
    // was chosen, and one that resets the default (--state, then --preset) still is it.
    const double now = plugin.normalized(p.id);
    if (std::fabs(now - p.default_normalized) >= 1e-12) {
      return std::nullopt;
    }
    return "Threshold is " + with_units(value_text(plugin, p, now), p) +
           ", the plug-in's default (no --set Threshold=DB given): what lies below it is turned down";
  }
  return std::nullopt;
}

// Looks the title up without regard to case but does not accept panel captions or trim spaces, so
// callers pass the parameter's real title. An unknown title gives nothing, unlike find_by_title,
// which throws.
std::optional<double> plain_value(hosting::Plugin& plugin, const std::string& title)
{
  if (!plugin.controller()) {
    return std::nullopt;
  }
  const std::string want = lower(title);
  for (const auto& p : plugin.parameters()) {
    if (lower(p.title) == want) {
      return plugin.to_plain(p.id, plugin.normalized(p.id));
    }
  }
  return std::nullopt;
}

PluginRack::PluginRack(const RackConfig& config, const Settings& settings, const Warn& warn)
{
  check_rack_config(config);
  // A CLAP file is handled entirely by its own rack. `instances` stays empty in that case, so each
  // method that touches it has to test `clap` first.
  if (is_clap_file(config.bundle)) {
    clap = std::make_unique<ClapRack>(config, settings, warn);
    name = clap->plugin_name();
    description = clap->settings_text();
    one_instance = clap->linked();
    used_precision = clap->precision();
    return;
  }
  try {
    module = hosting::Module::load(config.bundle);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot load the plug-in " + config.bundle.string() + ": " + e.what());
  }
  const std::string chosen = choose_class(*module, config);
  file_channels = config.channels;
  key_channels = config.key_channels;

  hosting::ProcessConfig pc;
  pc.sample_rate = config.sample_rate;
  pc.max_block = config.block;
  pc.precision = config.precision;
  pc.process_mode = vst3::kOffline;

  const auto create = [&]() {
    try {
      return std::make_unique<hosting::Plugin>(module, chosen);
    } catch (const std::exception& e) {
      throw std::runtime_error("cannot create the plug-in " + config.bundle.string() + ": " + e.what());
    }
  };
  const auto set_up = [&](hosting::Plugin& p, const hosting::ProcessConfig& how) {
    try {
      return p.setup(how);
    } catch (const std::exception& e) {
      throw std::runtime_error("cannot set up \"" + name + "\": " + e.what());
    }
  };

  std::unique_ptr<hosting::Plugin> first = create();
  // The set_up lambda quotes this name in its errors, so it has to be filled in before the first
  // setup.
  name = first->class_info().name;
  // The fall-back to 32-bit applies only when the precision was not given explicitly. It has to
  // happen before any setup, because `pc` is the basis of every configuration below.
  if (pc.precision == hosting::Precision::Float64 && !config.precision_given &&
      first->processor()->canProcessSampleSize(vst3::kSample64) != vst3::kResultTrue) {
    pc.precision = hosting::Precision::Float32;
    if (warn) {
      warn("\"" + name + "\" does not process 64-bit samples; rendering in 32-bit");
    }
  }
  used_precision = pc.precision;

  // One instance for every channel where a class was chosen for the file (by name or by
  // the defaults of choose_class) or a side-chain keys it, when the class takes that
  // layout; dual mono otherwise, as for any mono plug-in.
  if (!config.dual_mono && (!chosen.empty() || key_channels > 0) && (config.channels > 1 || key_channels > 0)) {
    const hosting::ProcessConfig all = with_layout(*first, pc, config.channels, key_channels);
    // The shared layout is tried on the first instance. If it is refused and there is no key, the
    // same instance is set up again below for one channel; with a key the refusal is an error,
    // because dual mono was not asked for.
    if (takes_layout(*first, set_up(*first, all), config.channels, key_channels)) {
      one_instance = true;
    } else if (key_channels > 0) {
      throw cli::UsageError(layout_refusal(name, config.channels, key_channels));
    }
  }
  if (!one_instance) {
    // Each instance one channel; keyed, each with a mono side-chain.
    const hosting::ProcessConfig each = key_channels > 0 ? with_layout(*first, pc, 1, 1) : pc;
    for (int c = 0; c < config.channels; ++c) {
      hosting::Plugin& p = c == 0 ? *first : *instances.emplace_back(create());
      const hosting::SetupResults results = set_up(p, each);
      if (key_channels > 0 && !takes_layout(p, results, 1, 1)) {
        throw cli::UsageError(layout_refusal(name, 1, 1));
      }
      if (c == 0) {
        // The move leaves the plug-in object where it is, so `p` stays valid. Instance c then
        // stands at position c, which process relies on to pair instances with channels.
        instances.insert(instances.begin(), std::move(first));
      }
    }
  } else {
    instances.push_back(std::move(first));
  }
  // Every instance gets the same settings, so the description and the changes kept from the last
  // one hold for all of them.
  for (std::size_t c = 0; c < instances.size(); ++c) {
    // Warnings are the same for every channel: give them once.
    AppliedSettings applied = apply_settings(*instances[c], settings, c == 0 ? warn : Warn());
    description = applied.text;
    first_block_changes = std::move(applied.changes);
  }
}

// Defined here, where ClapRack is a complete type, as a unique_ptr needs in order to delete it.
PluginRack::~PluginRack() = default;

int PluginRack::channels() const noexcept { return clap ? clap->channels() : static_cast<int>(instances.size()); }

std::uint32_t PluginRack::latency() const { return clap ? clap->latency() : instances.front()->latency(); }

// The first instance can speak for the rest because the constructor gave them all the same
// settings.
std::string PluginRack::values_text() { return clap ? clap->values_in_force() : values_in_force(*instances.front()); }

std::optional<double> PluginRack::plain(const std::string& title)
{
  return clap ? clap->plain_value(title) : plain_value(*instances.front(), title);
}

std::optional<std::string> PluginRack::threshold_notice(const Settings& settings)
{
  return clap ? clap->default_threshold_notice(settings) : default_threshold_notice(*instances.front(), settings);
}

// Renders one block and adds the time it took to process_ns. A failing instance throws, which
// leaves the outputs of the instances after it unwritten for that block.
void PluginRack::process(const double* const* in, double* const* out, int frames, const double* const* key)
{
  if (clap) {
    const auto start = std::chrono::steady_clock::now();
    clap->process(in, out, frames, key);
    process_ns +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    return;
  }
  // Done once, ahead of the first block: the changes recorded by apply_settings are queued again
  // so that they arrive together with the first audio. It stands before the clock starts, so it is
  // not counted as processing time.
  if (!started) {
    started = true;
    for (auto& p : instances) {
      for (const auto& [id, value] : first_block_changes) {
        p->queue_change(id, value);
      }
    }
  }
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < instances.size(); ++i) {
    vst3::tresult r;
    // A single instance always goes through its bus buffers, and gets silence on the side-chain
    // when `key` is null. Separate instances need the buses only when there is a key to feed.
    if (one_instance || (key_channels > 0 && key != nullptr)) {
      // Channels and key through the instance's own bus buffers.
      const int c = static_cast<int>(i);
      // Separate instances see one channel each because the pointer arrays are moved on by c. With
      // two channels and a two-channel key, instance 1 gets in + 1, out + 1 and key + 1; with a
      // mono key, both instances read key[0].
      r = process_buses(*instances[i], one_instance ? in : in + c, one_instance ? out : out + c,
                        key_channels > 0 ? (one_instance || key_channels == 1 ? key : key + c) : nullptr, frames);
    } else {
      r = instances[i]->process(in[i], out[i], frames);
    }
    if (r != vst3::kResultOk) {
      throw std::runtime_error("the plug-in's process call failed (" + hosting::result_name(r) + ")");
    }
  }
  process_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace Vexa::render
