/*
 * Hosts CLAP plug-ins while checking that both sides keep to the API's rules. Loading a module
 * runs its entry, reads its descriptors and collects breaches in a shared ClapViolations list
 * instead of stopping at them; failures that leave nothing usable throw. A ClapPlugin then creates
 * one instance, gives it a host object whose callbacks land in HostState, and owns a dedicated
 * thread that runs the processing calls while the caller waits. The order is create, init,
 * activate, process, deactivate, destroy, and the phase kept in HostState lets the callbacks tell
 * whether a call is legal at that moment. State, presets and the editor go through the plug-in's
 * optional extensions, with timers and descriptors served when the caller pumps.
 */
#include "hosting/clap_plugin.h"

#include "clap/latency.h"
#include "clap/state.h"
#include "clap/thread_check.h"
#include "hosting/event_wait.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>
#include <utility>

namespace Vexa::hosting {

using namespace clap;

// ---- violations

void ClapViolations::add(std::string message)
{
  // Breaches are reported from the main thread and from the audio thread, as output events are
  // checked during process, so the list is locked.
  std::lock_guard<std::mutex> lock(mutex);
  items.push_back(std::move(message));
}

std::vector<std::string> ClapViolations::list() const
{
  // The result is a copy taken under the lock, so the caller can walk it while further breaches
  // are being added.
  std::lock_guard<std::mutex> lock(mutex);
  return items;
}

bool ClapViolations::empty() const
{
  std::lock_guard<std::mutex> lock(mutex);
  return items.empty();
}

void ClapViolations::clear()
{
  std::lock_guard<std::mutex> lock(mutex);
  items.clear();
}

namespace {

// CLAP strings may be null, and building a std::string from a null pointer is undefined, so null
// becomes the empty string here. Callers that must tell null from empty test the pointer
// themselves, as BeginPreset does for the load key.
std::string Text(const char* s) { return s != nullptr ? s : ""; }

// A fixed char field must hold a NUL.
bool Terminated(const char* field, std::size_t size) { return std::memchr(field, '\0', size) != nullptr; }

// Copies the descriptor's strings into `out`, so they no longer depend on the module's memory, and
// records what is irregular in `v`. A null or version-incompatible descriptor throws, as nothing
// in it can be read meaningfully; the other findings leave a usable entry behind.
void CheckDescriptor(const clap_plugin_descriptor* d, ClapViolations& v, ClapDescriptor& out)
{
  if (d == nullptr) {
    throw std::runtime_error("the factory gave a null descriptor");
  }
  if (!clap_version_is_compatible(d->clap_version)) {
    throw std::runtime_error("a descriptor has an incompatible CLAP version");
  }
  out.id = Text(d->id);
  out.name = Text(d->name);
  out.vendor = Text(d->vendor);
  out.url = Text(d->url);
  out.version = Text(d->version);
  out.description = Text(d->description);
  if (out.id.empty() || out.name.empty()) {
    v.add("descriptor: blank id or name");
  }
  if (d->features == nullptr) {
    v.add("descriptor " + out.id + ": no feature list");
    return;
  }
  // The list ends at a null pointer, so one without it would be read past its end. The cap limits
  // that walk: 64 names followed by null pass, while a 65th name is reported and ends the check,
  // which also skips the category and duplicate tests below.
  for (const char* const* f = d->features; *f != nullptr; ++f) {
    out.features.emplace_back(*f);
    if (out.features.size() > 64) {
      v.add("descriptor " + out.id + ": feature list not terminated");
      return;
    }
  }
  static const std::set<std::string> kMain = {"instrument", "audio-effect", "note-effect", "note-detector", "analyzer"};
  const bool hasMain =
      std::any_of(out.features.begin(), out.features.end(), [](const std::string& f) { return kMain.count(f) != 0; });
  if (!hasMain) {
    v.add("descriptor " + out.id + ": no main category among the features");
  }
  // A set drops repeats, so a smaller set means a duplicate: "instrument", "stereo", "instrument"
  // gives 2 against 3.
  std::set<std::string> seen(out.features.begin(), out.features.end());
  if (seen.size() != out.features.size()) {
    v.add("descriptor " + out.id + ": a feature is listed twice");
  }
}

}  // namespace

// ---- module

std::shared_ptr<ClapModule> ClapModule::load(const std::filesystem::path& path)
{
  // The shared_ptr owns the half-loaded module from here on, so a throw further down runs the
  // destructor, which calls deinit if entry_point is set and then releases the library.
  std::shared_ptr<ClapModule> m(new ClapModule());
  m->file = std::filesystem::absolute(path);
  m->library = DynamicLibrary::open(m->file);
  m->entry_point = static_cast<const clap_plugin_entry*>(m->library->symbol(CLAP_ENTRY_SYMBOL));
  if (m->entry_point == nullptr) {
    throw std::runtime_error(path.string() + " exports no clap_entry");
  }
  // The version is tested before any function of the entry is called, since the layout of the
  // table depends on it.
  if (!clap_version_is_compatible(m->entry_point->clap_version)) {
    throw std::runtime_error(path.string() + " has an incompatible CLAP version");
  }
  if (!m->entry_point->init(m->file.string().c_str())) {
    m->entry_point = nullptr;  // an entry that failed init gets no deinit
    throw std::runtime_error(path.string() + ": clap_entry.init failed");
  }
  // A probe with an id that no module should know. An entry that returns its factory without
  // comparing the id is caught here.
  if (m->entry_point->get_factory("vexa.no-such-factory") != nullptr) {
    m->checks->add("get_factory answered an unknown factory id");
  }
  m->plugin_factory = static_cast<const clap_plugin_factory*>(m->entry_point->get_factory(CLAP_PLUGIN_FACTORY_ID));
  if (m->plugin_factory == nullptr) {
    throw std::runtime_error(path.string() + " has no plug-in factory");
  }
  const std::uint32_t count = m->plugin_factory->get_plugin_count(m->plugin_factory);
  std::set<std::string> ids;
  for (std::uint32_t i = 0; i < count; ++i) {
    ClapDescriptor d;
    CheckDescriptor(m->plugin_factory->get_plugin_descriptor(m->plugin_factory, i), *m->checks, d);
    // The duplicate is still added to the descriptors below. Lookup by id then finds the first of
    // the two.
    if (!ids.insert(d.id).second) {
      m->checks->add("two plug-ins share the id " + d.id);
    }
    m->descriptors.push_back(std::move(d));
  }
  // Valid indices run from 0 to count - 1, so asking for `count` must give null. With 2 plug-ins
  // the loop reads 0 and 1, and this asks for 2.
  if (m->plugin_factory->get_plugin_descriptor(m->plugin_factory, count) != nullptr) {
    m->checks->add("get_plugin_descriptor answered an index past the count");
  }
  return m;
}

// Times one complete load and unload without the checks of load(). The end of one stage is the
// start of the next, so no time falls between them: load covers opening the library and init, then
// come the factory lookup, the descriptors, and deinit with the unload.
ClapScanTimes ClapModule::time_scan(const std::filesystem::path& path)
{
  using Clock = std::chrono::steady_clock;
  ClapScanTimes t;
  auto start = Clock::now();
  std::unique_ptr<DynamicLibrary> library = DynamicLibrary::open(std::filesystem::absolute(path));
  const auto* entry = static_cast<const clap_plugin_entry*>(library->symbol(CLAP_ENTRY_SYMBOL));
  if (entry == nullptr || !entry->init(std::filesystem::absolute(path).string().c_str())) {
    throw std::runtime_error(path.string() + ": no usable clap_entry");
  }
  auto now = Clock::now();
  t.load = now - start;
  start = now;
  const auto* factory = static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  now = Clock::now();
  t.factory = now - start;
  start = now;
  std::size_t chars = 0;
  if (factory != nullptr) {
    for (std::uint32_t i = 0, n = factory->get_plugin_count(factory); i < n; ++i) {
      const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, i);
      // Measuring the strings reads them to their ends, so the time includes touching that memory.
      // The total also shows after the unload whether there was any descriptor text at all.
      for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f) {
        chars += std::strlen(*f);
      }
      chars += std::strlen(d->id) + std::strlen(d->name);
    }
  }
  now = Clock::now();
  t.descriptors = now - start;
  start = now;
  entry->deinit();
  // The library is released by hand so that unmapping it falls inside the unload time. The entry,
  // factory and descriptors point into it and must not be used after this.
  library.reset();
  t.unload = Clock::now() - start;
  if (chars == 0) {
    throw std::runtime_error(path.string() + ": no descriptors");
  }
  return t;
}

ClapModule::~ClapModule()
{
  // The body runs before the members are destroyed, so deinit is called while the library that
  // contains it is still loaded. The pointer is null when the symbol was missing or init failed,
  // and then there is nothing to undo.
  if (entry_point != nullptr) {
    entry_point->deinit();
  }
}

// An empty id selects the first plug-in of the module. The result refers into this module's own
// list, so it must not outlive the module; an unknown id, or an empty list, throws.
const ClapDescriptor& ClapModule::plugin(std::string_view id) const
{
  for (const ClapDescriptor& d : descriptors) {
    if (id.empty() || d.id == id) {
      return d;
    }
  }
  throw std::runtime_error("no CLAP plug-in " + std::string(id) + " in " + file.string());
}

namespace {

// What one call of presets() gathers. The indexer and the receiver both carry a pointer to it, so
// it must outlive each provider created with them.
struct Crawl
{
  ClapViolations* checks;
  // Copies of the declared structs, but the strings they point to still belong to the provider.
  // They are read before that provider is destroyed, and the list is emptied for the next one.
  std::vector<clap_preset_discovery_location> locations;
  std::vector<std::string> location_names, location_paths;
  std::vector<ClapPresetEntry> presets;
  bool in_preset = false;
};

Crawl& CrawlOf(const clap_preset_discovery_indexer* i) { return *static_cast<Crawl*>(i->indexer_data); }
Crawl& CrawlOf(const clap_preset_discovery_metadata_receiver* r) { return *static_cast<Crawl*>(r->receiver_data); }

bool CLAP_ABI DeclareFiletype(const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype*)
{
  return true;
}

// Notes a location for the metadata pass that follows the provider's init. A null location is
// refused; one whose path does not fit its kind is reported but kept, so its presets are still
// read.
bool CLAP_ABI DeclareLocation(const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* l)
{
  Crawl& c = CrawlOf(i);
  if (l == nullptr) {
    c.checks->add("declare_location(null)");
    return false;
  }
  if (l->kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && l->location != nullptr) {
    c.checks->add("a plug-in location with a path");
  }
  if (l->kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE && l->location == nullptr) {
    c.checks->add("a file location without a path");
  }
  c.locations.push_back(*l);
  c.location_names.push_back(Text(l->name));
  return true;
}

bool CLAP_ABI DeclareSoundpack(const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*)
{
  return true;
}

const void* CLAP_ABI IndexerExtension(const clap_preset_discovery_indexer*, const char*) { return nullptr; }

void CLAP_ABI ReceiverError(const clap_preset_discovery_metadata_receiver* r, std::int32_t, const char* msg)
{
  CrawlOf(r).checks->add("preset metadata error: " + Text(msg));
}

bool CLAP_ABI BeginPreset(const clap_preset_discovery_metadata_receiver* r, const char* name, const char* key)
{
  Crawl& c = CrawlOf(r);
  // Nothing marks the end of a preset, so the previous one is known to be complete when the next
  // begins. presets() makes the same test for the last one.
  if (!c.presets.empty() && c.presets.back().plugin_ids.empty()) {
    c.checks->add("preset " + c.presets.back().name + " has no plug-in id");
  }
  ClapPresetEntry e;
  e.name = Text(name);
  e.load_key = Text(key);
  e.location_kind = CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
  if (e.name.empty() || key == nullptr) {
    c.checks->add("a preset without a name or load key");
  }
  c.presets.push_back(std::move(e));
  return true;
}

// Attaches the id to the preset begun last. Ids of another plug-in format, a null id or a call
// before the first begin_preset are reported and dropped, which can leave the preset without an id
// and lead to a second report.
void CLAP_ABI AddPluginId(const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id)
{
  Crawl& c = CrawlOf(r);
  if (c.presets.empty() || id == nullptr || Text(id->abi) != "clap") {
    c.checks->add("add_plugin_id outside a preset or with another abi");
    return;
  }
  c.presets.back().plugin_ids.push_back(Text(id->id));
}

void CLAP_ABI SetSoundpack(const clap_preset_discovery_metadata_receiver*, const char*) {}
void CLAP_ABI SetFlags(const clap_preset_discovery_metadata_receiver* r, std::uint32_t flags)
{
  Crawl& c = CrawlOf(r);
  if (!c.presets.empty()) {
    c.presets.back().flags = flags;
  }
}
void CLAP_ABI AddCreator(const clap_preset_discovery_metadata_receiver*, const char*) {}
void CLAP_ABI SetDescription(const clap_preset_discovery_metadata_receiver*, const char*) {}
void CLAP_ABI SetTimestamps(const clap_preset_discovery_metadata_receiver*, std::uint64_t, std::uint64_t) {}
void CLAP_ABI AddFeature(const clap_preset_discovery_metadata_receiver*, const char*) {}
void CLAP_ABI AddExtraInfo(const clap_preset_discovery_metadata_receiver*, const char*, const char*) {}

}  // namespace

// Runs each preset provider through create, init, get_metadata and destroy, and returns the
// presets they announced in that order. A module without a preset factory gives an empty list and
// no violation, since the factory is optional.
std::vector<ClapPresetEntry> ClapModule::presets()
{
  const auto* factory =
      static_cast<const clap_preset_discovery_factory*>(entry_point->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
  if (factory == nullptr) {
    return {};
  }
  Crawl crawl;
  crawl.checks = checks.get();
  // These tables are filled by position, so the order must follow the CLAP structs. Both live on
  // the stack, which suffices because each provider is destroyed before this method returns.
  clap_preset_discovery_indexer indexer{CLAP_VERSION,      "vexa-host",      "Quorlane",       "",
                                        VEXA_VERSION,      &crawl,           &DeclareFiletype, &DeclareLocation,
                                        &DeclareSoundpack, &IndexerExtension};
  clap_preset_discovery_metadata_receiver receiver{&crawl,         &ReceiverError, &BeginPreset, &AddPluginId,
                                                   &SetSoundpack,  &SetFlags,      &AddCreator,  &SetDescription,
                                                   &SetTimestamps, &AddFeature,    &AddExtraInfo};
  for (std::uint32_t i = 0, n = factory->count(factory); i < n; ++i) {
    const clap_preset_discovery_provider_descriptor* d = factory->get_descriptor(factory, i);
    if (d == nullptr || d->id == nullptr) {
      checks->add("a preset provider without a descriptor");
      continue;
    }
    const clap_preset_discovery_provider* provider = factory->create(factory, &indexer, d->id);
    if (provider == nullptr) {
      checks->add("preset provider " + Text(d->id) + " could not be created");
      continue;
    }
    // Only the locations start afresh. The presets keep growing from provider to provider, as they
    // are the result.
    crawl.locations.clear();
    if (provider->init(provider)) {
      // During init the provider just declares its locations; the metadata is asked for
      // afterwards, one location at a time, and arrives through the receiver's callbacks.
      for (const clap_preset_discovery_location& l : crawl.locations) {
        if (!provider->get_metadata(provider, l.kind, l.location, &receiver)) {
          checks->add("get_metadata failed for location " + Text(l.name));
        }
      }
    } else {
      checks->add("preset provider " + Text(d->id) + " failed init");
    }
    // A provider that failed init is still destroyed, since create handed it over.
    provider->destroy(provider);
  }
  if (!crawl.presets.empty() && crawl.presets.back().plugin_ids.empty()) {
    checks->add("preset " + crawl.presets.back().name + " has no plug-in id");
  }
  return crawl.presets;
}

// ---- the host object of one plug-in

struct ClapPlugin::HostState
{
  // Where the instance is in its life. Creating forbids get_extension, Activating is the one phase
  // that permits latency.changed, and Active forbids a full parameter rescan.
  enum class Phase { Creating, Initialising, Ready, Activating, Active };

  ClapPlugin* owner = nullptr;
  clap_host host{};
  Phase phase = Phase::Creating;
  // The main thread is the one the module names, not necessarily the one that constructs the
  // plug-in.
  std::thread::id main;
  ClapViolations* checks = nullptr;

  struct Timer
  {
    clap_id id;
    std::chrono::milliseconds period;
    // The earliest moment of the next call. It is a threshold and not a schedule, as timers run
    // when dispatch() is entered.
    std::chrono::steady_clock::time_point due;
  };
  std::vector<Timer> timers;
  // Rises with each registration and does not go back when a timer is removed, so a stale id does
  // not come to mean a newer timer.
  clap_id next_timer = 1;
  std::vector<int> fds;

  std::mutex out_mutex;
  std::vector<ClapOutEvent> out_events;
  // Gestures begun and not yet ended. The set outlasts a single process or flush call, since a
  // drag usually begins in one block and ends in a later one.
  std::set<clap_id> open_gestures;
  std::uint32_t frames = 0;  // of the process call running, 0 in flush

  void violation(const std::string& m) { checks->add(m); }
  // Records the breach and lets the call go on, so one misplaced call does not hide what comes
  // after it.
  void expect_main(const char* call)
  {
    if (std::this_thread::get_id() != main) {
      violation(std::string(call) + " called off the main thread");
    }
  }
  void expect_not_audio(const char* call)
  {
    if (std::this_thread::get_id() == owner->audio_id) {
      violation(std::string(call) + " called on the audio thread");
    }
  }
};

// The functions behind the host's C tables. They are static because CLAP passes plain function
// pointers, and each one that needs state finds it again through host_data, or through the list's
// ctx for output events.
struct HostCallbacks
{
  using S = ClapPlugin::HostState;
  static S& Of(const clap_host* h) { return *static_cast<S*>(h->host_data); }

  static const void* CLAP_ABI GetExtension(const clap_host* h, const char* id);
  static void CLAP_ABI RequestRestart(const clap_host*) {}
  static void CLAP_ABI RequestProcess(const clap_host*) {}
  static void CLAP_ABI RequestCallback(const clap_host*) {}

  static bool CLAP_ABI IsMainThread(const clap_host* h) { return std::this_thread::get_id() == Of(h).main; }
  static bool CLAP_ABI IsAudioThread(const clap_host* h) { return std::this_thread::get_id() == Of(h).owner->audio_id; }
  static void CLAP_ABI Log(const clap_host* h, clap_log_severity severity, const char* msg)
  {
    // Messages below error, such as debug, info and warning, are dropped. From error upwards the
    // plug-in itself says that something is wrong, so the message joins the violations.
    if (severity >= CLAP_LOG_ERROR) {
      Of(h).violation("plug-in log: " + Text(msg));
    }
  }
  static void CLAP_ABI ParamsRescan(const clap_host* h, std::uint32_t flags)
  {
    S& s = Of(h);
    s.expect_main("params.rescan");
    // A full rescan may change which parameters exist, which CLAP allows only on a deactivated
    // plug-in. Narrower rescans pass at any time. The flags are logged in both cases.
    if ((flags & CLAP_PARAM_RESCAN_ALL) != 0 && s.phase == S::Phase::Active) {
      s.violation("params.rescan(ALL) while active");
    }
    s.owner->rescan_log.push_back(flags);
  }
  static void CLAP_ABI ParamsClear(const clap_host* h, clap_id, std::uint32_t) { Of(h).expect_main("params.clear"); }
  static void CLAP_ABI ParamsRequestFlush(const clap_host* h)
  {
    Of(h).expect_not_audio("params.request_flush");
    // The request is only counted. No flush happens here, so the caller has to look at the count
    // and call flush() itself.
    ++Of(h).owner->flush_asked;
  }
  static void CLAP_ABI StateMarkDirty(const clap_host* h) { Of(h).expect_main("state.mark_dirty"); }
  static void CLAP_ABI LatencyChanged(const clap_host* h)
  {
    S& s = Of(h);
    s.expect_main("latency.changed");
    // The phase is Activating just while plugin.activate runs, so a report from init, from process
    // or from the editor ends up here.
    if (s.phase != S::Phase::Activating) {
      s.violation("latency.changed outside activate");
    }
  }
  static bool CLAP_ABI RegisterTimer(const clap_host* h, std::uint32_t period, clap_id* id)
  {
    S& s = Of(h);
    s.expect_main("timer_support.register_timer");
    // Without the plug-in's own timer extension there would be no on_timer to call, so the
    // registration is refused.
    if (id == nullptr || s.owner->extension<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT) == nullptr) {
      s.violation("register_timer without an id or without the plug-in's timer-support");
      return false;
    }
    // A period of 0 is raised to 1 ms, since a timer with no period would be due again at once and
    // keep run_for() from waiting. The first call comes one full period after registration.
    const auto ms = std::chrono::milliseconds(std::max<std::uint32_t>(period, 1));
    s.timers.push_back({s.next_timer, ms, std::chrono::steady_clock::now() + ms});
    *id = s.next_timer++;
    return true;
  }
  static bool CLAP_ABI UnregisterTimer(const clap_host* h, clap_id id)
  {
    S& s = Of(h);
    s.expect_main("timer_support.unregister_timer");
    const auto it = std::find_if(s.timers.begin(), s.timers.end(), [&](const S::Timer& t) { return t.id == id; });
    if (it == s.timers.end()) {
      s.violation("unregister_timer of an unknown timer");
      return false;
    }
    s.timers.erase(it);
    return true;
  }
  static bool CLAP_ABI RegisterFd(const clap_host* h, int fd, clap_posix_fd_flags flags)
  {
    S& s = Of(h);
    s.expect_main("posix_fd_support.register_fd");
    // A descriptor may be registered once, must not be negative and must name at least one event
    // to wait for. The plug-in also needs its own descriptor extension, through which dispatch()
    // calls back.
    if (std::find(s.fds.begin(), s.fds.end(), fd) != s.fds.end() || fd < 0 || flags == 0 ||
        s.owner->extension<void>(CLAP_EXT_POSIX_FD_SUPPORT) == nullptr) {
      s.violation("register_fd twice, of a bad descriptor or without the plug-in's posix-fd-support");
      return false;
    }
    s.fds.push_back(fd);
    return true;
  }
  static bool CLAP_ABI ModifyFd(const clap_host* h, int fd, clap_posix_fd_flags)
  {
    S& s = Of(h);
    s.expect_main("posix_fd_support.modify_fd");
    return std::find(s.fds.begin(), s.fds.end(), fd) != s.fds.end();
  }
  static bool CLAP_ABI UnregisterFd(const clap_host* h, int fd)
  {
    S& s = Of(h);
    s.expect_main("posix_fd_support.unregister_fd");
    const auto it = std::find(s.fds.begin(), s.fds.end(), fd);
    if (it == s.fds.end()) {
      s.violation("unregister_fd of an unknown descriptor");
      return false;
    }
    s.fds.erase(it);
    return true;
  }
  static void CLAP_ABI GuiHintsChanged(const clap_host*) {}
  // Requests to resize, show or hide the editor are refused, so the plug-in must carry on with the
  // window as it is.
  static bool CLAP_ABI GuiRequestResize(const clap_host*, std::uint32_t, std::uint32_t) { return false; }
  static bool CLAP_ABI GuiRequestShow(const clap_host*) { return false; }
  static bool CLAP_ABI GuiRequestHide(const clap_host*) { return false; }
  static void CLAP_ABI GuiClosed(const clap_host*, bool) {}
  static void CLAP_ABI PresetError(const clap_host* h, std::uint32_t, const char*, const char* key, std::int32_t,
                                   const char*)
  {
    Of(h).expect_main("preset_load.on_error");
    Of(h).owner->preset_log.push_back("error " + Text(key));
  }
  static void CLAP_ABI PresetLoaded(const clap_host* h, std::uint32_t, const char*, const char* key)
  {
    Of(h).expect_main("preset_load.loaded");
    Of(h).owner->preset_log.push_back("loaded " + Text(key));
  }
  // Receives the plug-in's output events during process and flush. Events of a foreign space are
  // accepted and ignored; a parameter value or gesture of the wrong size is refused, because its
  // fields could not be read reliably.
  static bool CLAP_ABI TryPush(const clap_output_events* list, const clap_event_header* e)
  {
    S& s = *static_cast<S*>(list->ctx);
    if (e == nullptr || e->space_id != CLAP_CORE_EVENT_SPACE_ID) {
      return true;
    }
    // In a block of 64 frames the valid times are 0 to 63. A flush has no block and sets frames to
    // 0, which turns the test off.
    if (s.frames > 0 && e->time >= s.frames) {
      s.violation("an output event past the block");
    }
    ClapOutEvent out;
    out.type = e->type;
    out.time = e->time;
    if (e->type == CLAP_EVENT_PARAM_VALUE) {
      // The size is checked before the cast, as the header alone does not prove that the longer
      // struct follows it.
      if (e->size != sizeof(clap_event_param_value)) {
        s.violation("a param value event of the wrong size");
        return false;
      }
      const auto* v = reinterpret_cast<const clap_event_param_value*>(e);
      out.param_id = v->param_id;
      out.value = v->value;
    } else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) {
      if (e->size != sizeof(clap_event_param_gesture)) {
        s.violation("a gesture event of the wrong size");
        return false;
      }
      out.param_id = reinterpret_cast<const clap_event_param_gesture*>(e)->param_id;
      const bool begin = e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
      // The right side is true when no gesture is open for this parameter. A begin needs that to
      // be true and an end needs it to be false, so the two sides differ exactly on a second begin
      // or on an end without a begin. The event is recorded either way.
      if (begin != (s.open_gestures.count(out.param_id) == 0)) {
        s.violation(begin ? "a gesture begun twice" : "a gesture ended that was not begun");
      }
      if (begin) {
        s.open_gestures.insert(out.param_id);
      } else {
        s.open_gestures.erase(out.param_id);
      }
    }
    // Events can arrive on the audio thread while the main thread collects them through
    // take_output_events().
    std::lock_guard<std::mutex> lock(s.out_mutex);
    s.out_events.push_back(out);
    return true;
  }
};

namespace {

// These tables have static storage, so the pointers GetExtension returns stay valid after the call
// and can be shared by several instances.
constexpr clap_host_thread_check kThreadCheck{&HostCallbacks::IsMainThread, &HostCallbacks::IsAudioThread};
constexpr clap_host_log kLog{&HostCallbacks::Log};
constexpr clap_host_params kHostParams{&HostCallbacks::ParamsRescan, &HostCallbacks::ParamsClear,
                                       &HostCallbacks::ParamsRequestFlush};
constexpr clap_host_state kHostState{&HostCallbacks::StateMarkDirty};
constexpr clap_host_latency kHostLatency{&HostCallbacks::LatencyChanged};
constexpr clap_host_timer_support kHostTimer{&HostCallbacks::RegisterTimer, &HostCallbacks::UnregisterTimer};
constexpr clap_host_posix_fd_support kHostFd{&HostCallbacks::RegisterFd, &HostCallbacks::ModifyFd,
                                             &HostCallbacks::UnregisterFd};
constexpr clap_host_gui kHostGui{&HostCallbacks::GuiHintsChanged, &HostCallbacks::GuiRequestResize,
                                 &HostCallbacks::GuiRequestShow, &HostCallbacks::GuiRequestHide,
                                 &HostCallbacks::GuiClosed};
constexpr clap_host_preset_load kHostPresetLoad{&HostCallbacks::PresetError, &HostCallbacks::PresetLoaded};

// Input events over a sorted list of param value events.
struct InputList
{
  std::vector<clap_event_param_value> events;
  clap_input_events abi{};
};

std::uint32_t CLAP_ABI ListSize(const clap_input_events* l)
{
  return static_cast<std::uint32_t>(static_cast<const InputList*>(l->ctx)->events.size());
}

const clap_event_header* CLAP_ABI ListGet(const clap_input_events* l, std::uint32_t i)
{
  const auto* list = static_cast<const InputList*>(l->ctx);
  // An index past the end gives null instead of reading outside the vector. The pointer refers
  // into the vector, which must not change during the plug-in's call.
  return i < list->events.size() ? &list->events[i].header : nullptr;
}

// Turns the changes into CLAP events sorted by time, whatever order they come in, and points the C
// view at the list.
void FillInput(InputList& list, const std::vector<ClapParamChange>& changes)
{
  list.events.clear();
  for (const ClapParamChange& c : changes) {
    clap_event_param_value e{};
    e.header = {sizeof e, c.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = c.id;
    // The -1 in note, channel and key is CLAP's wildcard: the change is meant for the whole
    // parameter and not for one voice.
    e.note_id = -1;
    e.port_index = 0;  // as a common host addresses plain automation
    e.channel = -1;
    e.key = -1;
    e.value = c.value;
    list.events.push_back(e);
  }
  // CLAP wants input events in time order. The stable sort keeps changes of equal time as given,
  // so the later one still wins: times 32, 0, 32 for A, B, C become B, A, C.
  std::stable_sort(list.events.begin(), list.events.end(),
                   [](const auto& a, const auto& b) { return a.header.time < b.header.time; });
  list.abi = {&list, &ListSize, &ListGet};
}

}  // namespace

// Looks the id up among the tables offered. A null id becomes an empty name and an unknown one
// gives null, which is the normal answer for an extension the host lacks. A call during
// create_plugin is reported but still answered.
const void* CLAP_ABI HostCallbacks::GetExtension(const clap_host* h, const char* id)
{
  S& s = Of(h);
  if (s.phase == S::Phase::Creating) {
    s.violation("host.get_extension called inside create_plugin");
  }
  const std::string_view name = id != nullptr ? id : "";
  const std::pair<std::string_view, const void*> offered[] = {
    {CLAP_EXT_THREAD_CHECK, &kThreadCheck},
    {CLAP_EXT_LOG, &kLog},
    {CLAP_EXT_PARAMS, &kHostParams},
    {CLAP_EXT_STATE, &kHostState},
    {CLAP_EXT_LATENCY, &kHostLatency},
    {CLAP_EXT_TIMER_SUPPORT, &kHostTimer},
#if !defined(_WIN32)
    {CLAP_EXT_POSIX_FD_SUPPORT, &kHostFd},
#endif
    {CLAP_EXT_GUI, &kHostGui},
    {CLAP_EXT_PRESET_LOAD, &kHostPresetLoad},
  };
  for (const auto& [known, table] : offered) {
    if (name == known) {
      return table;
    }
  }
  return nullptr;
}

// ---- the plug-in

ClapPlugin::ClapPlugin(std::shared_ptr<ClapModule> module, std::string_view id)
  : mod(std::move(module)),
    desc(mod->plugin(id)),
    host_state(std::make_unique<HostState>())
{
  HostState& s = *host_state;
  // These fields are set before the host is handed out, because the plug-in may call back from
  // inside create_plugin.
  s.owner = this;
  s.main = mod->main_thread();
  s.checks = &mod->violations();
  s.host = {CLAP_VERSION,
            &s,
            "vexa-host",
            "Quorlane",
            "https://www.quorlane.example",
            VEXA_VERSION,
            &HostCallbacks::GetExtension,
            &HostCallbacks::RequestRestart,
            &HostCallbacks::RequestProcess,
            &HostCallbacks::RequestCallback};
  audio = std::thread([this] { audio_loop(); });
  {
    // Waits until the new thread has published its id. The thread checks compare against audio_id,
    // which must be settled before the plug-in can ask.
    std::unique_lock<std::mutex> lock(audio_mutex);
    audio_wake.wait(lock, [&] { return audio_id != std::thread::id{}; });
  }
  expect_main("ClapPlugin");
  // For an id "a.b" this asks for "a.bx". A factory that compares only the length of its own id
  // would accept it.
  const std::string wrong = desc.id + "x";
  if (mod->factory().create_plugin(&mod->factory(), &s.host, wrong.c_str()) != nullptr) {
    s.violation("create_plugin accepted an id with trailing garbage");  // leaks that instance
  }
  plugin = mod->factory().create_plugin(&mod->factory(), &s.host, desc.id.c_str());
  if (plugin == nullptr) {
    // A constructor that throws gets no destructor call, and destroying a std::thread that is
    // still joinable ends the program. So the thread is joined before each of the throws here.
    stop_audio();
    throw std::runtime_error("create_plugin refused " + desc.id);
  }
  if (plugin->desc == nullptr || Text(plugin->desc->id) != desc.id) {
    s.violation("the plug-in's descriptor is not the factory's");
  }
  s.phase = HostState::Phase::Initialising;
  if (!plugin->init(plugin)) {
    // An instance whose init failed was still created and must be destroyed.
    plugin->destroy(plugin);
    plugin = nullptr;
    stop_audio();
    throw std::runtime_error("plugin.init failed for " + desc.id);
  }
  s.phase = HostState::Phase::Ready;
  // The extensions may be queried once init has succeeded, so the port and parameter lists are
  // read here and not earlier.
  read_lists();
}

ClapPlugin::~ClapPlugin()
{
  // The order undoes the set-up: the editor closes, processing stops, then the instance goes. The
  // thread ends last, because deactivate() still runs stop_processing on it. Nothing may leave a
  // destructor, so exceptions end here.
  try {
    close_editor();
    deactivate();
  } catch (...) {}
  if (plugin != nullptr) {
    plugin->destroy(plugin);
  }
  stop_audio();
}

void ClapPlugin::stop_audio()
{
  {
    // The flag changes under the mutex, otherwise the thread could test it, miss the change and go
    // to sleep after the notification had passed. The joinable test below makes a second call
    // harmless.
    std::lock_guard<std::mutex> lock(audio_mutex);
    audio_quit = true;
  }
  audio_wake.notify_all();
  if (audio.joinable()) {
    audio.join();
  }
}

void ClapPlugin::expect_main(const char* call) const
{
  if (std::this_thread::get_id() != host_state->main) {
    host_state->violation(std::string("host misuse: ") + call + " off the main thread");
  }
}

// Body of the audio thread. It publishes its id, then sleeps until there is a job or a request to
// quit. A waiting job is looked at first, so it is still carried out when both are set.
void ClapPlugin::audio_loop()
{
  std::unique_lock<std::mutex> lock(audio_mutex);
  audio_id = std::this_thread::get_id();
  audio_wake.notify_all();
  for (;;) {
    audio_wake.wait(lock, [&] { return audio_quit || audio_job != nullptr; });
    if (audio_job != nullptr) {
      const std::function<void()>* job = audio_job;
      // The mutex is released while the job runs, as that is the plug-in's own code and may take
      // long. The job stays in place because its caller is blocked in on_audio_thread().
      lock.unlock();
      try {
        (*job)();
      } catch (...) {}
      // An exception from the job is dropped, and the job still counts as done so that the caller
      // wakes. The caller sees it only through its result keeping the starting value.
      lock.lock();
      audio_job = nullptr;
      audio_done = true;
      audio_wake.notify_all();
      continue;
    }
    if (audio_quit) {
      return;
    }
  }
}

// Hands one call to the audio thread and blocks until it is done, so `call` may capture the
// caller's locals by reference. There is one job slot, so two threads must not use this at the
// same time.
void ClapPlugin::on_audio_thread(const std::function<void()>& call)
{
  // Waiting here on the audio thread would mean waiting for itself, so a nested call runs
  // directly.
  if (std::this_thread::get_id() == audio_id) {
    call();  // already there (a job that processes)
    return;
  }
  std::unique_lock<std::mutex> lock(audio_mutex);
  audio_done = false;
  audio_job = &call;
  // Both sides share one condition variable, which is why notify_all is used and each wait has its
  // own condition.
  audio_wake.notify_all();
  audio_wake.wait(lock, [&] { return audio_done; });
}

// Reads the ports of both directions and the parameters once, checking them on the way. Without
// the extension the count is 0 and the list stays empty. run() and process_mono() later build
// their buffers from the port lists.
void ClapPlugin::read_lists()
{
  ClapViolations& v = mod->violations();
  const auto* ports = extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
  for (const bool input : {true, false}) {
    std::vector<ClapPort>& list = input ? in_ports : out_ports;
    const std::uint32_t n = ports != nullptr ? ports->count(plugin, input) : 0;
    std::set<clap_id> ids;
    for (std::uint32_t i = 0; i < n; ++i) {
      clap_audio_port_info info{};
      if (!ports->get(plugin, i, input, &info)) {
        v.add("audio_ports.get refused an index below the count");
        continue;
      }
      ClapPort p{info.id, {}, info.flags, info.channel_count, Text(info.port_type), info.in_place_pair};
      // A name without its NUL would be read past the field. The port is kept with an empty name,
      // because the channel layout still depends on it.
      if (!Terminated(info.name, sizeof info.name)) {
        v.add("a port name without its NUL");
      } else {
        p.name = info.name;
      }
      if ((info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0 && i != 0) {
        v.add("a main port that is not the first");
      }
      if (info.channel_count == 0) {
        v.add("a port without channels");
      }
      // A mono port must have 1 channel and a stereo port 2. A port of another type, or of none,
      // passes with any count above 0.
      if ((p.type == CLAP_PORT_MONO && info.channel_count != 1) ||
          (p.type == CLAP_PORT_STEREO && info.channel_count != 2)) {
        v.add("port " + p.name + ": its type does not match its channel count");
      }
      if (!ids.insert(info.id).second) {
        v.add("two ports share an id");
      }
      list.push_back(std::move(p));
    }
    clap_audio_port_info past{};
    if (ports != nullptr && ports->get(plugin, n, input, &past)) {
      v.add("audio_ports.get answered an index past the count");
    }
  }
  // In-place pairs must name a port of the other side.
  for (const bool input : {true, false}) {
    for (const ClapPort& p : this->ports(input)) {
      const std::vector<ClapPort>& other = this->ports(!input);
      if (p.in_place_pair != CLAP_INVALID_ID &&
          std::none_of(other.begin(), other.end(), [&](const ClapPort& o) { return o.id == p.in_place_pair; })) {
        v.add("port " + p.name + ": in-place pair names no port");
      }
    }
  }

  const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
  const std::uint32_t n = params != nullptr ? params->count(plugin) : 0;
  std::set<clap_id> ids;
  int bypasses = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    clap_param_info info{};
    if (!params->get_info(plugin, i, &info)) {
      v.add("params.get_info refused an index below the count");
      continue;
    }
    ClapParam p;
    p.id = info.id;
    p.flags = info.flags;
    if (!Terminated(info.name, sizeof info.name) || !Terminated(info.module, sizeof info.module)) {
      v.add("a parameter name or module without its NUL");
      // Unlike a port, such a parameter is left out of the list, and its remaining checks are
      // skipped.
      continue;
    }
    p.name = info.name;
    p.module = info.module;
    p.min = info.min_value;
    p.max = info.max_value;
    p.default_value = info.default_value;
    // Finiteness comes first, because comparisons with NaN are false and would let it through.
    // Equal bounds are accepted: min 1, max 1, default 1 passes. A parameter that fails is
    // reported but kept.
    if (!std::isfinite(p.min) || !std::isfinite(p.max) || !std::isfinite(p.default_value) || p.min > p.max ||
        p.default_value < p.min || p.default_value > p.max) {
      v.add("parameter " + p.name + ": range or default not finite and ordered");
    }
    if ((info.flags & CLAP_PARAM_IS_BYPASS) != 0) {
      ++bypasses;
      if ((info.flags & CLAP_PARAM_IS_STEPPED) == 0 || p.min != 0 || p.max != 1) {
        v.add("the bypass parameter is not a stepped 0..1");
      }
    }
    if ((info.flags & CLAP_PARAM_IS_ENUM) != 0 && (info.flags & CLAP_PARAM_IS_STEPPED) == 0) {
      v.add("parameter " + p.name + ": enum without stepped");
    }
    if (!ids.insert(info.id).second) {
      v.add("two parameters share the id " + std::to_string(info.id));
    }
    double current = 0;
    if (!params->get_value(plugin, info.id, &current) || !std::isfinite(current)) {
      v.add("parameter " + p.name + ": no finite value");
    }
    param_list.push_back(std::move(p));
  }
  if (bypasses > 1) {
    v.add("more than one bypass parameter");
  }
  clap_param_info past{};
  if (params != nullptr && params->get_info(plugin, n, &past)) {
    v.add("params.get_info answered an index past the count");
  }
}

std::optional<ClapParam> ClapPlugin::find_param(std::string_view name) const
{
  for (const ClapParam& p : param_list) {
    if (p.name == name) {
      return p;
    }
  }
  return std::nullopt;
}

// The current plain value, asked from the plug-in on the main thread. A refusal throws, since 0
// would look like a real value.
double ClapPlugin::value(clap_id id) const
{
  expect_main("params.get_value");
  const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
  double v = 0;
  if (params == nullptr || !params->get_value(plugin, id, &v)) {
    throw std::runtime_error("params.get_value refused parameter " + std::to_string(id));
  }
  return v;
}

std::optional<std::string> ClapPlugin::value_text(clap_id id, double v) const
{
  const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
  char text[256];
  // The buffer is filled with a non-zero byte so that a missing NUL shows. With zeroed memory,
  // text written without its terminator would look correct.
  std::memset(text, 0x55, sizeof text);
  if (params == nullptr || !params->value_to_text(plugin, id, v, text, sizeof text)) {
    return std::nullopt;
  }
  if (!Terminated(text, sizeof text)) {
    mod->violations().add("value_to_text wrote no NUL");
    return std::nullopt;
  }
  return std::string(text);
}

std::optional<double> ClapPlugin::text_value(clap_id id, std::string_view text) const
{
  const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
  // A string_view need not end in a NUL, which the C function relies on, so the text is copied.
  const std::string t(text);
  double v = 0;
  if (params == nullptr || !params->text_to_value(plugin, id, t.c_str(), &v)) {
    return std::nullopt;
  }
  return v;
}

// Sends parameter changes without processing audio. CLAP wants flush on the audio thread while the
// plug-in is active and on the main thread otherwise. Events it gives back are collected as in
// process.
void ClapPlugin::flush(const std::vector<ClapParamChange>& changes)
{
  const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
  if (params == nullptr) {
    return;
  }
  InputList in;
  FillInput(in, changes);
  clap_output_events out{host_state.get(), &HostCallbacks::TryPush};
  host_state->frames = 0;
  if (is_active) {
    on_audio_thread([&] { params->flush(plugin, &in.abi, &out); });
  } else {
    expect_main("params.flush");
    params->flush(plugin, &in.abi, &out);
  }
}

bool ClapPlugin::set_render_mode(std::int32_t mode)
{
  const auto* render = extension<clap_plugin_render>(CLAP_EXT_RENDER);
  return render != nullptr && render->set(plugin, mode);
}

// Starts processing at this rate for blocks of 1 to `max` frames. An active plug-in is deactivated
// first, so this also serves to change the rate or the block size.
void ClapPlugin::activate(double sample_rate, std::uint32_t max)
{
  if (is_active) {
    deactivate();
  }
  host_state->phase = HostState::Phase::Activating;
  const bool ok = plugin->activate(plugin, sample_rate, 1, max);
  // The phase leaves Activating as soon as the call returns, whichever way it went; a refusal goes
  // back to Ready, so activate() may be tried again.
  host_state->phase = ok ? HostState::Phase::Active : HostState::Phase::Ready;
  if (!ok) {
    throw std::runtime_error("plugin.activate refused " + std::to_string(sample_rate) + " Hz");
  }
  is_active = true;
  block = max;
  bool started = false;
  // activate belongs to the main thread and start_processing to the audio thread, hence the
  // hand-over.
  on_audio_thread([&] { started = plugin->start_processing(plugin); });
  if (!started) {
    throw std::runtime_error("start_processing refused");
  }
}

void ClapPlugin::deactivate()
{
  if (!is_active) {
    return;
  }
  // Processing must have stopped before the plug-in is deactivated, and each of the two calls has
  // its own thread. An inactive plug-in is left alone, so repeated calls do nothing.
  on_audio_thread([&] { plugin->stop_processing(plugin); });
  plugin->deactivate(plugin);
  is_active = false;
  host_state->phase = HostState::Phase::Ready;
}

// Both public process() overloads and process_mono() end here. It builds the CLAP buffers around
// the caller's channels, runs process on the audio thread and checks the answer. `in` and `out`
// hold one pointer per channel of the main ports, with at least `frames` samples behind each.
template <typename Sample>
clap_process_status ClapPlugin::run(const std::vector<const Sample*>& in, const std::vector<Sample*>& out,
                                    std::uint32_t frames, const std::vector<ClapParamChange>& changes,
                                    const std::vector<const Sample*>& aux)
{
  if (!is_active) {
    throw std::logic_error("process before activate");
  }
  if (frames < 1 || frames > block) {
    throw std::invalid_argument("frames outside [1, max block]");
  }
  std::vector<Sample*> ins;
  for (const Sample* p : in) {
    // CLAP's buffer struct has no const form for inputs, so the qualifier is cast away.
    ins.push_back(const_cast<Sample*>(p));
  }
  std::vector<Sample*> outs(out);
  // Every further input port gets its channels: `aux`, or silence; none when unconnected.
  std::vector<Sample> silence(frames, Sample(0));
  std::vector<std::vector<Sample*>> extra;
  for (std::size_t p = 1; p < in_ports.size(); ++p) {
    std::vector<Sample*> channels;
    // Say port 1 has 2 channels and `aux` holds one pointer: channel 0 gets aux[0] and channel 1
    // gets silence. A port 2 would get silence throughout. With no `aux` and no connected side
    // chain the port is passed with 0 channels.
    for (std::uint32_t c = 0; (side_chain_connected || !aux.empty()) && c < in_ports[p].channels; ++c) {
      channels.push_back(p == 1 && c < aux.size() ? const_cast<Sample*>(aux[c]) : silence.data());
    }
    extra.push_back(std::move(channels));
  }
  std::vector<clap_audio_buffer> inBufs(in_ports.size());
  clap_audio_buffer outBuf{};
  // Sets the pointer that fits the sample type and leaves the other null, which tells the plug-in
  // the width in use. The buffer points into the vector passed, so that vector must live until
  // process returns.
  auto fill = [](clap_audio_buffer& b, std::vector<Sample*>& channels) {
    if constexpr (std::is_same_v<Sample, double>) {
      b.data64 = channels.data();
    } else {
      b.data32 = channels.data();
    }
    b.channel_count = static_cast<std::uint32_t>(channels.size());
  };
  if (!inBufs.empty()) {
    fill(inBufs[0], ins);
  }
  for (std::size_t p = 1; p < inBufs.size(); ++p) {
    fill(inBufs[p], extra[p - 1]);
  }
  fill(outBuf, outs);
  // Starting with every bit set claims that each channel is constant. A plug-in that leaves the
  // mask untouched while writing a moving signal is then caught by the check below.
  outBuf.constant_mask = ~0ull;  // the plug-in must write it
  InputList events;
  FillInput(events, changes);
  clap_output_events outEvents{host_state.get(), &HostCallbacks::TryPush};
  clap_process p{};
  p.steady_time = -1;
  p.frames_count = frames;
  p.transport = nullptr;
  p.audio_inputs = inBufs.empty() ? nullptr : inBufs.data();
  p.audio_outputs = out_ports.empty() ? nullptr : &outBuf;
  p.audio_inputs_count = static_cast<std::uint32_t>(inBufs.size());
  p.audio_outputs_count = out_ports.empty() ? 0 : 1;
  p.in_events = &events.abi;
  p.out_events = &outEvents;
  host_state->frames = frames;
  // The starting value stands if the call throws on the audio thread.
  clap_process_status status = CLAP_PROCESS_ERROR;
  on_audio_thread([&] { status = plugin->process(plugin, &p); });
  if (status < CLAP_PROCESS_ERROR || status > CLAP_PROCESS_SLEEP) {
    mod->violations().add("process answered an unknown status");
  }
  if (!out_ports.empty() && outBuf.constant_mask != 0) {
    // A plug-in may flag constant channels, but only ones that are.
    for (std::uint32_t c = 0; c < outBuf.channel_count && c < 64; ++c) {
      if ((outBuf.constant_mask >> c & 1) != 0 &&
          std::any_of(outs[c], outs[c] + frames, [&](Sample x) { return x != outs[c][0]; })) {
        mod->violations().add("an output channel flagged constant is not");
      }
    }
  }
  return status;
}

clap_process_status ClapPlugin::process(const std::vector<const double*>& in, const std::vector<double*>& out,
                                        std::uint32_t frames, const std::vector<ClapParamChange>& changes,
                                        const std::vector<const double*>& aux)
{
  return run<double>(in, out, frames, changes, aux);
}

clap_process_status ClapPlugin::process(const std::vector<const float*>& in, const std::vector<float*>& out,
                                        std::uint32_t frames, const std::vector<ClapParamChange>& changes,
                                        const std::vector<const float*>& aux)
{
  return run<float>(in, out, frames, changes, aux);
}

// Drives a plug-in of any main port width with one input and one output. Channel 0 takes the
// caller's buffers, further inputs get silence, and further outputs are written to scratch memory
// and dropped.
template <typename Sample>
clap_process_status ClapPlugin::process_mono(const Sample* in, Sample* out, std::uint32_t frames,
                                             const std::vector<ClapParamChange>& changes)
{
  const std::uint32_t nIn = in_ports.empty() ? 0 : in_ports[0].channels;
  const std::uint32_t nOut = out_ports.empty() ? 0 : out_ports[0].channels;
  // Kept per thread so that repeated blocks reuse the memory. Both are sized before pointers into
  // them are taken, and the audio thread uses those pointers only while this call is blocked.
  thread_local std::vector<Sample> silence, scratch;
  silence.assign(frames, Sample(0));
  scratch.assign(static_cast<std::size_t>(frames) * (nOut > 1 ? nOut - 1 : 0), Sample(0));
  std::vector<const Sample*> ins;
  for (std::uint32_t c = 0; c < nIn; ++c) {
    ins.push_back(c == 0 ? in : silence.data());
  }
  std::vector<Sample*> outs;
  for (std::uint32_t c = 0; c < nOut; ++c) {
    // The scratch channels lie one after another: with 64 frames and 3 outputs it holds 128
    // samples, channel 1 at offset 0 and channel 2 at 64.
    outs.push_back(c == 0 ? out : scratch.data() + static_cast<std::size_t>(frames) * (c - 1));
  }
  return run<Sample>(ins, outs, frames, changes, {});
}

// The template's body is in this source file, so the two sample types are instantiated here for
// other files to link against.
template clap_process_status ClapPlugin::process_mono<float>(const float*, float*, std::uint32_t,
                                                             const std::vector<ClapParamChange>&);
template clap_process_status ClapPlugin::process_mono<double>(const double*, double*, std::uint32_t,
                                                              const std::vector<ClapParamChange>&);

std::vector<ClapOutEvent> ClapPlugin::take_output_events()
{
  std::lock_guard<std::mutex> lock(host_state->out_mutex);
  // Hands the events over and leaves an empty list in one step under the lock, so an event is
  // neither lost nor returned twice.
  return std::exchange(host_state->out_events, {});
}

// ---- state

namespace {

// A byte store behind the CLAP state streams. `at` is the read position, and `piece` limits how
// many bytes one call moves, with 0 for no limit.
struct Buffer
{
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
  std::size_t piece = 0;
  ClapViolations* checks = nullptr;
};

std::int64_t CLAP_ABI WriteBuffer(const clap_ostream* s, const void* data, std::uint64_t size)
{
  auto* b = static_cast<Buffer*>(s->ctx);
  if (data == nullptr && size > 0) {
    b->checks->add("state write from a null buffer");
    return -1;
  }
  // A stream may take less than it is offered, and a small piece tests whether the plug-in copes.
  // With piece 3, a write of 10 bytes returns 3, and the plug-in must come back with the rest as
  // 3, 3 and 1.
  const std::uint64_t n = b->piece > 0 ? std::min<std::uint64_t>(size, b->piece) : size;
  const auto* p = static_cast<const std::uint8_t*>(data);
  b->bytes.insert(b->bytes.end(), p, p + n);
  return static_cast<std::int64_t>(n);
}

std::int64_t CLAP_ABI ReadBuffer(const clap_istream* s, void* data, std::uint64_t size)
{
  auto* b = static_cast<Buffer*>(s->ctx);
  const std::uint64_t left = b->bytes.size() - b->at;
  // At the end nothing is left, so n is 0, which a CLAP stream takes as end of file and not as an
  // error.
  std::uint64_t n = std::min<std::uint64_t>(size, left);
  if (b->piece > 0) {
    n = std::min<std::uint64_t>(n, b->piece);
  }
  if (n > 0) {
    std::memcpy(data, b->bytes.data() + b->at, n);
    b->at += n;
  }
  return static_cast<std::int64_t>(n);
}

}  // namespace

// Gives nothing if the plug-in has no state extension or its save fails, and bytes already written
// are then discarded. An empty vector means a save that succeeded without writing anything.
std::optional<std::vector<std::uint8_t>> ClapPlugin::save_state(std::size_t piece) const
{
  expect_main("state.save");
  const auto* state = extension<clap_plugin_state>(CLAP_EXT_STATE);
  if (state == nullptr) {
    return std::nullopt;
  }
  Buffer b;
  b.piece = piece;
  b.checks = &mod->violations();
  const clap_ostream stream{&b, &WriteBuffer};
  if (!state->save(plugin, &stream)) {
    return std::nullopt;
  }
  return b.bytes;
}

// The plug-in reads from a copy of `bytes`, in steps of at most `piece`. The result is false both
// for a missing extension and for a load the plug-in refused.
bool ClapPlugin::load_state(const std::vector<std::uint8_t>& bytes, std::size_t piece)
{
  expect_main("state.load");
  const auto* state = extension<clap_plugin_state>(CLAP_EXT_STATE);
  if (state == nullptr) {
    return false;
  }
  Buffer b;
  b.bytes = bytes;
  b.piece = piece;
  b.checks = &mod->violations();
  const clap_istream stream{&b, &ReadBuffer};
  return state->load(plugin, &stream);
}

bool ClapPlugin::load_preset(std::uint32_t kind, const char* location, const char* key)
{
  expect_main("preset_load.from_location");
  const auto* load = extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
  return load != nullptr && load->from_location(plugin, kind, location, key);
}

// ---- editor

namespace {

#if defined(_WIN32)
constexpr const char* kGuiApi = CLAP_WINDOW_API_WIN32;
#else
constexpr const char* kGuiApi = CLAP_WINDOW_API_X11;
#endif

}  // namespace

// Creates the embedded editor without a parent window and reports its size, so the caller can make
// a window to fit before attach_editor(). It gives false if the editor is already open.
bool ClapPlugin::create_editor(std::uint32_t& width, std::uint32_t& height, double scale)
{
  expect_main("gui");
  const auto* gui = extension<clap_plugin_gui>(CLAP_EXT_GUI);
  if (gui == nullptr || editor_open) {
    return false;
  }
  if (!gui->is_api_supported(plugin, kGuiApi, false) || !gui->create(plugin, kGuiApi, false)) {
    return false;
  }
  // Set as soon as create succeeds, because close_editor() does nothing without it and the failure
  // path below relies on that call to destroy the editor.
  editor_open = true;
  // The scale goes first so that the size asked for next can take it into account.
  gui->set_scale(plugin, scale);
  if (!gui->get_size(plugin, &width, &height) || width == 0 || height == 0) {
    mod->violations().add("gui.get_size gave no size");
    close_editor();
    return false;
  }
  return true;
}

// Puts the open editor into the caller's window and shows it. Of the two handles only the one for
// this platform is used. If the plug-in refuses the parent, the editor stays created and still
// needs close_editor().
bool ClapPlugin::attach_editor(unsigned long x11, void* hwnd)
{
  const auto* gui = extension<clap_plugin_gui>(CLAP_EXT_GUI);
  if (!editor_open) {
    return false;
  }
  clap_window window{};
  window.api = kGuiApi;
#if defined(_WIN32)
  (void)x11;
  window.win32 = hwnd;
#else
  (void)hwnd;
  window.x11 = x11;
#endif
  if (!gui->set_parent(plugin, &window)) {
    return false;
  }
  gui->show(plugin);
  return true;
}

void ClapPlugin::close_editor()
{
  if (!editor_open) {
    return;
  }
  const auto* gui = extension<clap_plugin_gui>(CLAP_EXT_GUI);
  gui->hide(plugin);
  gui->destroy(plugin);
  editor_open = false;
  // Looked at after destroy, which is the plug-in's last chance to unregister what its editor
  // used. The test takes in the whole instance, so a timer kept for another purpose is reported as
  // well.
  if (!host_state->timers.empty() || !host_state->fds.empty()) {
    mod->violations().add("timers or descriptors left registered after gui.destroy");
  }
}

// A timeout of 0 serves what is ready now without waiting.
int ClapPlugin::pump() { return dispatch(0); }

// One round of the main loop: waits up to `timeout_ms`, then calls the plug-in for ready
// descriptors and due timers. Returns the number of callbacks made. They come on the calling
// thread, which should be the main one.
int ClapPlugin::dispatch(int timeout_ms)
{
  expect_main("pump");
  HostState& s = *host_state;
  // Waits on the registered descriptors (Windows: dispatches the window messages, where
  // the editor's window and its own timer live).
  const std::vector<int> fds = s.fds;
  const std::vector<bool> ready = wait_for_events(fds, timeout_ms);
  int calls = 0;
  const auto* fd = extension<clap_plugin_posix_fd_support>(CLAP_EXT_POSIX_FD_SUPPORT);
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (ready[i] && fd != nullptr && std::find(s.fds.begin(), s.fds.end(), fds[i]) != s.fds.end()) {
      fd->on_fd(plugin, fds[i], CLAP_POSIX_FD_READ);
      ++calls;
    }
  }
  const auto now = std::chrono::steady_clock::now();
  const auto* timer = extension<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
  // The ids are gathered before any callback, because on_timer may add or remove timers and so
  // invalidate a walk over the list.
  std::vector<clap_id> due;
  for (HostState::Timer& t : s.timers) {
    if (t.due <= now) {
      due.push_back(t.id);
      // The next time counts from now, so missed periods are not made up. A 30 ms timer due at 100
      // and served at 170 is called once and is next due at 200.
      t.due = now + t.period;
    }
  }
  for (const clap_id id : due) {
    // A timer unregistered by an earlier callback of this round is not called.
    const bool live =
        std::any_of(s.timers.begin(), s.timers.end(), [&](const HostState::Timer& t) { return t.id == id; });
    if (live && timer != nullptr) {
      timer->on_timer(plugin, id);
      ++calls;
    }
  }
  return calls;
}

// Pumps for the given time, sleeping until the nearest timer or the end, whichever comes first.
// With 100 ms left and a timer due in 20, it waits about 20.
void ClapPlugin::run_for(std::chrono::milliseconds duration)
{
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + duration;
  for (auto now = Clock::now(); now < end; now = Clock::now()) {
    auto wake = end;
    for (const HostState::Timer& t : host_state->timers) {
      wake = std::min(wake, t.due);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
    // An overdue timer gives a negative wait, which becomes 0. The upper limit of one second makes
    // a long wait return to the loop and look at the timers again.
    dispatch(static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
  }
}

std::size_t ClapPlugin::timer_count() const { return host_state->timers.size(); }
std::size_t ClapPlugin::fd_count() const { return host_state->fds.size(); }

}  // namespace Vexa::hosting
