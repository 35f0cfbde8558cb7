#pragma once

// Our CLAP host: loads a .clap file the way a DAW does (clap_entry, init, factories,
// descriptors), runs one of its plug-ins (create, init, activate, start, process on an
// audio thread of its own, stop, deactivate, destroy), reads and writes its parameters
// and state, crawls its preset provider, and drives its editor's timers and descriptors.
//
// It is strict, as a test host must be: it checks the thread of every call the plug-in
// makes to it, the order of those calls, and every size, flag and text the plug-in
// reports, and records each breach (violations()). Tests fail on any.
//
// Threads: a ClapModule and its ClapPlugins are used from one thread, the main thread
// (the one that loaded the module); process runs on the plug-in's own audio thread.

#include "clap/audio_ports.h"
#include "clap/gui.h"
#include "clap/params.h"
#include "clap/plugin.h"
#include "clap/preset_discovery.h"
#include "hosting/dynamic_library.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Vexa::hosting {

/// The breaches a strict host found, in order; shared by a module and its plug-ins.
class ClapViolations
{
public:
  void add(std::string message);
  std::vector<std::string> list() const;
  bool empty() const;
  void clear();

private:
  mutable std::mutex mutex;
  std::vector<std::string> items;
};

struct ClapDescriptor
{
  std::string id, name, vendor, url, version, description;
  std::vector<std::string> features;
};

struct ClapPresetEntry
{
  std::string name;
  std::string load_key;
  std::uint32_t location_kind = 0;
  std::vector<std::string> plugin_ids;
  std::uint32_t flags = 0;
};

/// Time taken by each step of a scan.
struct ClapScanTimes
{
  std::chrono::nanoseconds load{}, factory{}, descriptors{}, unload{};
};

class ClapModule
{
public:
  /// dlopen / LoadLibrary, clap_entry, its version, init(path) (false fails), the plug-in
  /// factory, every descriptor (checked). Throws std::runtime_error with a one-line message.
  static std::shared_ptr<ClapModule> load(const std::filesystem::path& path);
  /// load, read the descriptors, unload; each step timed.
  static ClapScanTimes time_scan(const std::filesystem::path& path);

  ClapModule(const ClapModule&) = delete;
  ClapModule& operator=(const ClapModule&) = delete;
  /// deinit, then unload.
  ~ClapModule();

  const std::filesystem::path& path() const noexcept { return file; }
  const clap::clap_plugin_entry& entry() const noexcept { return *entry_point; }
  const clap::clap_plugin_factory& factory() const noexcept { return *plugin_factory; }
  const std::vector<ClapDescriptor>& plugins() const noexcept { return descriptors; }
  /// The descriptor with `id`, or with an empty id the first; throws when none.
  const ClapDescriptor& plugin(std::string_view id = {}) const;
  /// Crawls the preset-discovery factory (every provider, every declared location).
  std::vector<ClapPresetEntry> presets();

  ClapViolations& violations() const noexcept { return *checks; }
  std::thread::id main_thread() const noexcept { return main; }

private:
  ClapModule() = default;

  std::filesystem::path file;
  std::unique_ptr<DynamicLibrary> library;
  const clap::clap_plugin_entry* entry_point = nullptr;
  const clap::clap_plugin_factory* plugin_factory = nullptr;
  std::vector<ClapDescriptor> descriptors;
  std::shared_ptr<ClapViolations> checks = std::make_shared<ClapViolations>();
  std::thread::id main = std::this_thread::get_id();
};

struct ClapParam
{
  clap::clap_id id = 0;
  std::uint32_t flags = 0;
  std::string name, module;
  double min = 0, max = 0, default_value = 0;
};

struct ClapPort
{
  clap::clap_id id = 0;
  std::string name;
  std::uint32_t flags = 0;
  std::uint32_t channels = 0;
  std::string type;
  clap::clap_id in_place_pair = clap::CLAP_INVALID_ID;
};

/// One event the plug-in pushed to the host (param value or gesture).
struct ClapOutEvent
{
  std::uint16_t type = 0;
  std::uint32_t time = 0;
  clap::clap_id param_id = 0;
  double value = 0;
};

/// A parameter change sent with a process call, at a frame of the block.
struct ClapParamChange
{
  std::uint32_t time = 0;
  clap::clap_id id = 0;
  double value = 0;  // plain
};

class ClapPlugin
{
public:
  enum class Precision { Float32, Float64 };

  /// create_plugin(id; empty: the first) and init; throws std::runtime_error when refused.
  explicit ClapPlugin(std::shared_ptr<ClapModule> module, std::string_view id = {});
  /// The editor goes, then stop, deactivate, destroy.
  ~ClapPlugin();
  ClapPlugin(const ClapPlugin&) = delete;
  ClapPlugin& operator=(const ClapPlugin&) = delete;

  ClapModule& module() const noexcept { return *mod; }
  const clap::clap_plugin* raw() const noexcept { return plugin; }
  const ClapDescriptor& descriptor() const noexcept { return desc; }
  template <typename T>
  const T* extension(const char* id) const
  {
    return static_cast<const T*>(plugin->get_extension(plugin, id));
  }

  // --- ports and parameters (main thread; the lists are read and checked once, in init)
  const std::vector<ClapPort>& ports(bool input) const noexcept { return input ? in_ports : out_ports; }
  const std::vector<ClapParam>& params() const noexcept { return param_list; }
  std::optional<ClapParam> find_param(std::string_view name) const;
  double value(clap::clap_id id) const;
  std::optional<std::string> value_text(clap::clap_id id, double value) const;
  std::optional<double> text_value(clap::clap_id id, std::string_view text) const;
  /// params.flush with `changes` (their times carry no meaning there); outside processing.
  void flush(const std::vector<ClapParamChange>& changes);

  // --- processing
  /// render.set (when offered; false otherwise).
  bool set_render_mode(std::int32_t mode);
  /// activate(rate, 1, max_block), then start_processing on the audio thread.
  void activate(double sample_rate, std::uint32_t max_block);
  /// stop_processing on the audio thread, then deactivate; nothing when not active.
  void deactivate();
  bool active() const noexcept { return is_active; }
  std::uint32_t max_block() const noexcept { return block; }
  /// One process call on the audio thread: main input from `in` (per channel), main
  /// output into `out`, with `changes` as input events (sorted by time); the second input
  /// port (a side-chain) from `aux`, silence when `aux` is empty. Returns the status.
  clap::clap_process_status process(const std::vector<const double*>& in, const std::vector<double*>& out,
                                    std::uint32_t frames, const std::vector<ClapParamChange>& changes = {},
                                    const std::vector<const double*>& aux = {});
  clap::clap_process_status process(const std::vector<const float*>& in, const std::vector<float*>& out,
                                    std::uint32_t frames, const std::vector<ClapParamChange>& changes = {},
                                    const std::vector<const float*>& aux = {});
  /// Whether process gives the further input ports their channels (`aux`, or silence;
  /// the default) or leaves them unconnected (no channels) when `aux` is empty.
  void connect_side_chain(bool connected) noexcept { side_chain_connected = connected; }
  /// Mono: channel 0 in and out (every other channel zero in, discarded out).
  template <typename Sample>
  clap::clap_process_status process_mono(const Sample* in, Sample* out, std::uint32_t frames,
                                         const std::vector<ClapParamChange>& changes = {});
  /// Events the plug-in pushed in process and flush since the last take.
  std::vector<ClapOutEvent> take_output_events();
  /// Runs `call` on the audio thread and waits for it (raw pokes from tests); at once when
  /// called there.
  void on_audio_thread(const std::function<void()>& call);

  // --- state (main thread). `piece`: the most bytes the streams move per call (0: all).
  std::optional<std::vector<std::uint8_t>> save_state(std::size_t piece = 0) const;
  bool load_state(const std::vector<std::uint8_t>& bytes, std::size_t piece = 0);

  // --- presets
  bool load_preset(std::uint32_t kind, const char* location, const char* key);
  /// host_preset_load.loaded / on_error calls so far, as "loaded KEY" / "error KEY".
  const std::vector<std::string>& preset_reports() const noexcept { return preset_log; }
  /// host_params.rescan flags so far.
  const std::vector<std::uint32_t>& rescans() const noexcept { return rescan_log; }
  int flush_requests() const noexcept { return flush_asked; }

  // --- editor (main thread)
  /// gui.is_api_supported and create (x11 / win32, embedded), set_scale(scale), get_size.
  /// False when the plug-in has no such editor (nothing is left created).
  bool create_editor(std::uint32_t& width, std::uint32_t& height, double scale = 1.0);
  /// gui.set_parent with the X11 window id (Linux) or the HWND (Windows), then show.
  bool attach_editor(unsigned long x11_window, void* hwnd);
  /// hide and destroy; nothing when no editor was created.
  void close_editor();
  /// Calls on_timer for every due timer and on_fd for every readable descriptor.
  int pump();
  void run_for(std::chrono::milliseconds duration);
  std::size_t timer_count() const;
  std::size_t fd_count() const;

  // host side, called through the C tables
  struct HostState;

private:
  template <typename Sample>
  clap::clap_process_status run(const std::vector<const Sample*>& in, const std::vector<Sample*>& out,
                                std::uint32_t frames, const std::vector<ClapParamChange>& changes,
                                const std::vector<const Sample*>& aux);
  void read_lists();
  int dispatch(int timeout_ms);
  void audio_loop();
  /// Ends the audio thread and waits for it.
  void stop_audio();
  void expect_main(const char* call) const;

  std::shared_ptr<ClapModule> mod;
  ClapDescriptor desc;
  std::unique_ptr<HostState> host_state;
  const clap::clap_plugin* plugin = nullptr;
  std::vector<ClapPort> in_ports, out_ports;
  std::vector<ClapParam> param_list;
  bool is_active = false;
  bool side_chain_connected = true;
  bool editor_open = false;
  std::uint32_t block = 0;
  std::vector<std::string> preset_log;
  std::vector<std::uint32_t> rescan_log;
  int flush_asked = 0;

  // the audio thread
  std::thread audio;
  std::mutex audio_mutex;
  std::condition_variable audio_wake;
  const std::function<void()>* audio_job = nullptr;
  bool audio_done = false;
  bool audio_quit = false;
  std::thread::id audio_id;

  friend struct HostCallbacks;
};

}  // namespace Vexa::hosting
