/*
 * Bridges the CLAP C interface to a plug-in object: free functions recover the ClapPluginInstance
 * behind the host's clap_plugin pointer, forward to it and turn an exception into a failure value.
 * The constructor puts them into the clap_plugin struct, and GetExtension hands out the extension
 * tables. An atomic stage enforces the call order: Init, Activate, StartProcessing, Process, then
 * back through StopProcessing and Deactivate. Process maps the host's buffers to channel pointers,
 * splits the block at parameter events and runs the pieces. Editor edits wait in a queue under the
 * plug-in's lock until Process or Flush sends them.
 */
#include "framework/clap/plugin_instance.h"

#include "clap/audio_ports.h"
#include "clap/latency.h"
#include "dsp/core/flush_denormals.h"
#include "framework/clap/editor.h"
#include "framework/clap/host_streams.h"
#include "framework/guarded_call.h"
#include "framework/host_types.h"
#include "framework/plugin_lock.h"
#include "framework/processing_setup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace Vexa {
namespace {

using namespace clap;

// The constructor reserves this much and QueueEdit compares against the capacity, so the queue
// does not reallocate later. Raising it costs memory in each instance.
constexpr std::size_t kPendingEdits = 1024;  // edits queued between two blocks at most
// The main input and the main output both use this id. They are told apart by direction, and
// in_place_pair in AudioPortInfo relies on the shared value.
constexpr clap_id kPortId = 0;
constexpr clap_id kAuxPortId = 1;

ClapPluginInstance* Self(const clap_plugin* p) { return ClapPluginInstance::From(p); }

// Every entry point catches: nothing throws through the ABI.

template <typename Body>
void GuardedVoid(Body&& body) noexcept
{
  try {
    body();
  } catch (...) {}
}

// Copies at most capacity - 1 characters and ends the text. With a capacity of 4, "Bypass" becomes
// "Byp" plus the terminator.
void CopyText(char* out, std::size_t capacity, const char* text)
{
  // Without this exit, capacity - 1 would wrap round to the largest size_t and the copy would run
  // past the buffer.
  if (capacity == 0) {
    return;
  }
  std::strncpy(out, text, capacity - 1);
  // strncpy writes no terminator when the text has capacity - 1 characters or more, so it is set
  // by hand.
  out[capacity - 1] = '\0';
}

// ---- clap_plugin

bool CLAP_ABI PluginInit(const clap_plugin* p)
{
  return GuardedValue(false, [&] { return Self(p)->Init(); });
}

void CLAP_ABI PluginDestroy(const clap_plugin* p)
{
  GuardedVoid([&] {
    ClapPluginInstance* self = Self(p);
    // The check reads hostExt and host, so it has to run before the delete.
    self->ExpectMainThread("destroy");
    delete self;
  });
}

bool CLAP_ABI PluginActivate(const clap_plugin* p, double rate, std::uint32_t minFrames, std::uint32_t maxFrames)
{
  return GuardedValue(false, [&] { return Self(p)->Activate(rate, minFrames, maxFrames); });
}

void CLAP_ABI PluginDeactivate(const clap_plugin* p)
{
  GuardedVoid([&] { Self(p)->Deactivate(); });
}

bool CLAP_ABI PluginStartProcessing(const clap_plugin* p)
{
  return GuardedValue(false, [&] { return Self(p)->StartProcessing(); });
}

void CLAP_ABI PluginStopProcessing(const clap_plugin* p)
{
  GuardedVoid([&] { Self(p)->StopProcessing(); });
}

void CLAP_ABI PluginReset(const clap_plugin* p)
{
  GuardedVoid([&] { Self(p)->Reset(); });
}

clap_process_status CLAP_ABI PluginProcess(const clap_plugin* p, const clap_process* process)
{
  // A null process struct gives the same error status as an exception, and Process can take its
  // argument by reference.
  return GuardedValue<clap_process_status>(
      CLAP_PROCESS_ERROR, [&] { return process != nullptr ? Self(p)->Process(*process) : CLAP_PROCESS_ERROR; });
}

const void* CLAP_ABI PluginGetExtension(const clap_plugin* p, const char* id)
{
  return GuardedValue<const void*>(nullptr, [&] { return Self(p)->GetExtension(id); });
}

void CLAP_ABI PluginOnMainThread(const clap_plugin* p)
{
  GuardedVoid([&] { Self(p)->OnMainThread(); });
}

// ---- clap.audio-ports

std::uint32_t CLAP_ABI PortsCount(const clap_plugin* p, bool isInput)
{
  return GuardedValue<std::uint32_t>(0, [&] { return Self(p)->AudioPortCount(isInput); });
}

bool CLAP_ABI PortsGet(const clap_plugin* p, std::uint32_t index, bool isInput, clap_audio_port_info* info)
{
  // The null test comes first because AudioPortInfo takes a reference; the parameter and state
  // functions below follow the same pattern.
  return GuardedValue(false, [&] { return info != nullptr && Self(p)->AudioPortInfo(index, isInput, *info); });
}

// GetExtension returns the address of this table to the host, so it must have static storage and
// cannot be a local of that method.
constexpr clap_plugin_audio_ports kAudioPorts{&PortsCount, &PortsGet};

// ---- clap.params

std::uint32_t CLAP_ABI ParamsCount(const clap_plugin* p)
{
  return GuardedValue<std::uint32_t>(0, [&] { return Self(p)->ParamCount(); });
}

bool CLAP_ABI ParamsInfo(const clap_plugin* p, std::uint32_t index, clap_param_info* info)
{
  return GuardedValue(false, [&] { return info != nullptr && Self(p)->ParamInfo(index, *info); });
}

bool CLAP_ABI ParamsValue(const clap_plugin* p, clap_id id, double* value)
{
  return GuardedValue(false, [&] { return value != nullptr && Self(p)->ParamValue(id, *value); });
}

bool CLAP_ABI ParamsToText(const clap_plugin* p, clap_id id, double value, char* text, std::uint32_t capacity)
{
  return GuardedValue(false, [&] { return text != nullptr && Self(p)->ParamValueToText(id, value, text, capacity); });
}

bool CLAP_ABI ParamsFromText(const clap_plugin* p, clap_id id, const char* text, double* value)
{
  return GuardedValue(
      false, [&] { return text != nullptr && value != nullptr && Self(p)->ParamTextToValue(id, text, *value); });
}

void CLAP_ABI ParamsFlush(const clap_plugin* p, const clap_input_events* in, const clap_output_events* out)
{
  GuardedVoid([&] { Self(p)->Flush(in, out); });
}

constexpr clap_plugin_params kParams{&ParamsCount,  &ParamsInfo,     &ParamsValue,
                                     &ParamsToText, &ParamsFromText, &ParamsFlush};

// ---- clap.state

bool CLAP_ABI StateSave(const clap_plugin* p, const clap_ostream* stream)
{
  return GuardedValue(false, [&] { return stream != nullptr && Self(p)->SaveState(stream); });
}

bool CLAP_ABI StateLoad(const clap_plugin* p, const clap_istream* stream)
{
  return GuardedValue(false, [&] { return stream != nullptr && Self(p)->LoadState(stream); });
}

constexpr clap_plugin_state kState{&StateSave, &StateLoad};

// ---- clap.latency, clap.tail, clap.render

std::uint32_t CLAP_ABI LatencyGet(const clap_plugin* p)
{
  return GuardedValue<std::uint32_t>(0, [&] {
    Self(p)->ExpectMainThread("latency.get");
    return Self(p)->Plug().GetLatencySamples();
  });
}

constexpr clap_plugin_latency kLatency{&LatencyGet};

// There is no main-thread check here, unlike latency.get, because CLAP lets the host ask for the
// tail from the audio thread as well.
std::uint32_t CLAP_ABI TailGet(const clap_plugin* p)
{
  return GuardedValue<std::uint32_t>(0, [&] { return Self(p)->Plug().GetTailSamples(); });
}

constexpr clap_plugin_tail kTail{&TailGet};

// Answering false tells the host that it may also render faster or slower than real time, which
// goes with accepting the offline mode in SetRenderMode.
bool CLAP_ABI RenderHardRealtime(const clap_plugin* /*p*/) { return false; }

bool CLAP_ABI RenderSet(const clap_plugin* p, clap_plugin_render_mode mode)
{
  return GuardedValue(false, [&] { return Self(p)->SetRenderMode(mode); });
}

constexpr clap_plugin_render kRender{&RenderHardRealtime, &RenderSet};

// ---- clap.preset-load

bool CLAP_ABI PresetLoad(const clap_plugin* p, std::uint32_t kind, const char* location, const char* key)
{
  return GuardedValue(false, [&] { return Self(p)->LoadPreset(kind, location, key); });
}

constexpr clap_plugin_preset_load kPresetLoad{&PresetLoad};

}  // namespace

// ---- the instance

ClapPluginInstance::ClapPluginInstance(const ClapClass& c, const clap_host* h)
  : cls(c),
    host(h),
    plug(c.moduleClass->create()),
    runner(*plug),
    arrays32(*plug),
    arrays64(*plug)
{
  // Allocates the queue once, up front. QueueEdit takes the resulting capacity as its limit.
  pending.reserve(kPendingEdits);
  plugin.desc = &cls.descriptor;
  // This is the link that From follows back from the host's pointer to the object. The struct is a
  // member, so the pointer from Abi is valid just as long as the instance, which must therefore
  // not be moved or copied.
  plugin.plugin_data = this;
  plugin.init = &PluginInit;
  plugin.destroy = &PluginDestroy;
  plugin.activate = &PluginActivate;
  plugin.deactivate = &PluginDeactivate;
  plugin.start_processing = &PluginStartProcessing;
  plugin.stop_processing = &PluginStopProcessing;
  plugin.reset = &PluginReset;
  plugin.process = &PluginProcess;
  plugin.get_extension = &PluginGetExtension;
  plugin.on_main_thread = &PluginOnMainThread;
}

ClapPluginInstance::~ClapPluginInstance()
{
  // The editor was built with a reference to this object, so it goes first, while the plug-in
  // object and the host tables are still usable.
  DestroyEditor();
  if (IsActive()) {
    Deactivate();  // a host that destroys an active instance
  }
  // This object is the plug-in's edit sink. Unhooking it here keeps the plug-in from calling into
  // a half-destroyed instance while the members are torn down.
  plug->SetHostEditSink(nullptr);
  plug->DetachEditor();
}

// The vectors get their size once, from the plug-in's largest channel counts rather than the
// current layout, so Process only overwrites entries. The segment vectors read the sizes of the
// first three, so those must stay declared ahead of them.
template <typename Sample>
ClapPluginInstance::HostArrays<Sample>::HostArrays(const IPlugBase& plug)
  : in(static_cast<std::size_t>(plug.NInChannels()), nullptr),
    out(static_cast<std::size_t>(plug.NOutChannels()), nullptr),
    aux(static_cast<std::size_t>(plug.NAuxChannels()), nullptr),
    segmentIn(in.size(), nullptr),
    segmentOut(out.size(), nullptr),
    segmentAux(aux.size(), nullptr)
{}

// Runs one piece of the block by shifting the host's pointers to its first frame. For a block of
// 128 split at frame 32, the first call has at 0 and 32 frames, the second has at 32 and 96
// frames.
template <typename Sample>
void ClapPluginInstance::RunSegment(HostArrays<Sample>& a, bool auxLive, std::int32_t at, std::int32_t frames)
{
  const auto move = [at](const std::vector<Sample*>& from, std::vector<Sample*>& to) {
    for (std::size_t c = 0; c < from.size(); ++c) {
      // A null channel stays null. Adding the offset to it would give a non-null pointer that the
      // runner could no longer recognise as missing.
      to[c] = from[c] != nullptr ? from[c] + at : nullptr;
    }
  };
  move(a.in, a.segmentIn);
  move(a.out, a.segmentOut);
  move(a.aux, a.segmentAux);
  runner.Run(a.segmentIn.data(), a.segmentOut.data(), auxLive ? a.segmentAux.data() : nullptr, frames);
}

ClapPluginInstance* ClapPluginInstance::From(const clap_plugin* p)
{
  // The throw is caught by the wrapper around the entry point, so the host sees that call's
  // failure value, or nothing for a void call.
  if (p == nullptr || p->plugin_data == nullptr) {
    throw std::invalid_argument("no plug-in");
  }
  return static_cast<ClapPluginInstance*>(p->plugin_data);
}

// In a release build this returns and the call that broke the rule carries on; the report does not
// block it.
void ClapPluginInstance::ReportThread(const char* call, const char* rule) const
{
  const std::string message = std::string("VexaTintrel: ") + call + " called off the " + rule;
  if (hostExt.log != nullptr) {
    hostExt.log->log(host, CLAP_LOG_PLUGIN_MISBEHAVING, message.c_str());
  }
#ifndef NDEBUG
  std::abort();
#endif
}

void ClapPluginInstance::ExpectMainThread(const char* call) const
{
  // Without the host's thread-check extension the rule cannot be tested, and the call passes
  // silently.
  if (hostExt.threadCheck != nullptr && !hostExt.threadCheck->is_main_thread(host)) {
    ReportThread(call, "main thread");
  }
}

void ClapPluginInstance::ExpectAudioThread(const char* call) const
{
  if (hostExt.threadCheck != nullptr && !hostExt.threadCheck->is_audio_thread(host)) {
    ReportThread(call, "audio thread");
  }
}

bool ClapPluginInstance::Init()
{
  // A second init is refused, since the stage has left Created by then.
  if (CurrentStage() != Stage::Created || host == nullptr || host->get_extension == nullptr) {
    return false;
  }
  auto find = [&](const char* id) { return host->get_extension(host, id); };
  // The thread check and the log are fetched before the others because ExpectMainThread on the
  // next lines needs both. Asked any earlier, it would find null and check nothing.
  hostExt.threadCheck = static_cast<const clap_host_thread_check*>(find(CLAP_EXT_THREAD_CHECK));
  hostExt.log = static_cast<const clap_host_log*>(find(CLAP_EXT_LOG));
  ExpectMainThread("init");
  hostExt.params = static_cast<const clap_host_params*>(find(CLAP_EXT_PARAMS));
  hostExt.state = static_cast<const clap_host_state*>(find(CLAP_EXT_STATE));
  hostExt.latency = static_cast<const clap_host_latency*>(find(CLAP_EXT_LATENCY));
  hostExt.timer = static_cast<const clap_host_timer_support*>(find(CLAP_EXT_TIMER_SUPPORT));
  hostExt.posixFd = static_cast<const clap_host_posix_fd_support*>(find(CLAP_EXT_POSIX_FD_SUPPORT));
  hostExt.gui = static_cast<const clap_host_gui*>(find(CLAP_EXT_GUI));
  hostExt.presetLoad = static_cast<const clap_host_preset_load*>(find(CLAP_EXT_PRESET_LOAD));
  // The compatibility id is tried only when the current one gives nothing, so a host that knows
  // both is used through the current one.
  if (hostExt.presetLoad == nullptr) {
    hostExt.presetLoad = static_cast<const clap_host_preset_load*>(find(CLAP_EXT_PRESET_LOAD_COMPAT));
  }
  plug->Initialize(true);  // registers the plain layer's lists and recalls preset 0
  plug->SetHostEditSink(this);
  // The stage moves last, after the plug-in is initialised and the host tables are filled.
  // Activate, Flush, the state calls and CreateEditor refuse or ignore calls while it is still
  // Created.
  stage.store(Stage::Initialised, std::memory_order_release);
  return true;
}

bool ClapPluginInstance::Activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames)
{
  ExpectMainThread("activate");
  // An instance that is already active is refused too: the host has to deactivate before it can
  // change the rate or the block size.
  if (CurrentStage() != Stage::Initialised || minFrames < 1 || minFrames > maxFrames) {
    return false;
  }
  // Frame counts are signed in the plug-in. A maxFrames of 4294967295 would turn negative in the
  // cast, so it is capped at 2147483647 first.
  const auto largest = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  const ProcessingSetup setup{.sampleRate = sampleRate,
                              .maxBlock = static_cast<std::int32_t>(std::min(maxFrames, largest)),
                              .mode = renderMode,
                              .turnBypassOff = false};
  // On a refused set-up the stage stays Initialised, so the host may try again with other values.
  if (PrepareProcessing(*plug, runner, setup) != HostResult::Ok) {
    return false;
  }
  setUp = true;
  plug->SetActive(true);
  stage.store(Stage::Active, std::memory_order_release);
  return true;
}

void ClapPluginInstance::Deactivate()
{
  ExpectMainThread("deactivate");
  // A host may deactivate without stopping first: that ends processing as well.
  if (!IsActive()) {
    return;
  }
  plug->SetActive(false);
  stage.store(Stage::Initialised, std::memory_order_release);
}

bool ClapPluginInstance::StartProcessing()
{
  // Starting needs exactly the Active stage: a second start without a stop, or a start before
  // activate, answers false.
  if (CurrentStage() != Stage::Active) {
    return false;
  }
  stage.store(Stage::Processing, std::memory_order_release);
  return true;
}

void ClapPluginInstance::StopProcessing()
{
  // Steps back by one stage only. The processing set-up stays in force, so StartProcessing can
  // follow without another activate.
  if (CurrentStage() == Stage::Processing) {
    stage.store(Stage::Active, std::memory_order_release);
  }
}

void ClapPluginInstance::Reset()
{
  if (!IsActive()) {
    return;
  }
  plug->PrepareForPlayback();  // restarts the detectors; takes the lock itself
}

bool ClapPluginInstance::IsParamId(clap_id id) const
{
  // Parameter ids are the plain indices. With 9 parameters, 0 to 8 are valid, and so is the bypass
  // id unless the plug-in is an instrument.
  return id < static_cast<clap_id>(plug->NParams()) || (id == kBypassParamId && !plug->Config().isInstrument);
}

void ClapPluginInstance::ApplyEvent(const clap_event_header& event)
{
  // The size is checked before the cast below: an event shorter than clap_event_param_value would
  // be read past its end.
  if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE ||
      event.size < sizeof(clap_event_param_value)) {
    return;
  }
  const auto& change = reinterpret_cast<const clap_event_param_value&>(event);
  // Rejects unknown ids here, before the id is used to pick a parameter.
  if (!IsParamId(change.param_id)) {
    return;
  }
  // Monophonic parameters: every value is the global value, whatever its address.
  if (change.param_id == kBypassParamId) {
    // NaN and infinities leave the bypass as it is. Exactly 0.5 counts as off, anything above it
    // as on.
    if (std::isfinite(change.value)) {
      plug->SetBypassed(change.value > 0.5);
    }
  } else {
    ApplyPlainParameter(*plug, change.param_id, change.value);
  }
}

clap_process_status ClapPluginInstance::Process(const clap_process& process)
{
  if (CurrentStage() != Stage::Processing) {
    return CLAP_PROCESS_ERROR;
  }
  ExpectAudioThread("process");
  ScopedFlushDenormals flushDenormals;
  // Held for the whole block, because ApplyEvent and PushEdits both expect it and the editor's
  // edits go into the same queue.
  PluginLockGuard guard(plug->Lock());

  // The sample type of the main output decides; 32-bit unless it carries 64-bit arrays.
  const clap_audio_buffer* mainIn =
      process.audio_inputs != nullptr && process.audio_inputs_count > 0 ? &process.audio_inputs[0] : nullptr;
  clap_audio_buffer* mainOut =
      process.audio_outputs != nullptr && process.audio_outputs_count > 0 ? &process.audio_outputs[0] : nullptr;
  // The main input decides only when there is no main output; with neither, the 32-bit path runs.
  const bool use64 = mainOut != nullptr ? mainOut->data64 != nullptr : mainIn != nullptr && mainIn->data64 != nullptr;
  const ChannelLayout& layout = plug->CurrentLayout();
  // Each entry is rewritten on every call, so no pointer of an earlier block survives. A channel
  // counts only if both the host's buffer and the current layout have it: a two-input plug-in in a
  // mono layout gets null for channel 1 even when the host passes two.
  for (std::size_t c = 0; c < arrays32.in.size(); ++c) {
    const bool has = mainIn != nullptr && c < mainIn->channel_count && c < static_cast<std::size_t>(layout.mainIn);
    arrays32.in[c] = has && mainIn->data32 != nullptr ? mainIn->data32[c] : nullptr;
    arrays64.in[c] = has && mainIn->data64 != nullptr ? mainIn->data64[c] : nullptr;
  }
  for (std::size_t c = 0; c < arrays32.out.size(); ++c) {
    const bool has = mainOut != nullptr && c < mainOut->channel_count && c < static_cast<std::size_t>(layout.mainOut);
    arrays32.out[c] = has && mainOut->data32 != nullptr ? mainOut->data32[c] : nullptr;
    arrays64.out[c] = has && mainOut->data64 != nullptr ? mainOut->data64[c] : nullptr;
  }
  if (mainOut != nullptr) {
    // Declares none of the output channels constant, so the host does not take the first sample
    // for the whole block.
    mainOut->constant_mask = 0;
  }
  // The side-chain is the second input port; live when the host supplies every channel of
  // the layout's count there.
  const std::int32_t auxCount = std::min(plug->CurrentLayout().aux, static_cast<std::int32_t>(arrays32.aux.size()));
  const clap_audio_buffer* auxIn = auxCount > 0 && process.audio_inputs != nullptr && process.audio_inputs_count > 1
                                       ? &process.audio_inputs[1]
                                       : nullptr;
  // The side-chain must carry the sample type chosen from the main port. That is why the ports ask
  // for a common sample size.
  bool auxLive = auxIn != nullptr && auxIn->channel_count >= static_cast<std::uint32_t>(auxCount) &&
                 (use64 ? auxIn->data64 != nullptr : auxIn->data32 != nullptr);
  // One null channel ends the loop and switches the whole side-chain off; RunSegment then passes
  // the runner null instead of the array.
  for (std::int32_t c = 0; auxLive && c < auxCount; ++c) {
    const auto i = static_cast<std::size_t>(c);
    arrays32.aux[i] = use64 ? nullptr : auxIn->data32[c];
    arrays64.aux[i] = use64 ? auxIn->data64[c] : nullptr;
    auxLive = use64 ? arrays64.aux[i] != nullptr : arrays32.aux[i] != nullptr;
  }

  // Every parameter event takes effect at its own frame: the block is split there.
  const std::int32_t frames = static_cast<std::int32_t>(std::min<std::uint32_t>(
      process.frames_count, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
  const clap_input_events* in = process.in_events;
  const std::uint32_t count = EventBound(in, process.frames_count);
  std::uint32_t next = 0;
  std::int32_t at = 0;
  // In a block of 64 with at at 32, time 10 becomes 32 and time 100 becomes 63. The bounds stay in
  // order because at is below frames on each pass, or both limits are 0 for an empty block.
  auto eventTime = [&](const clap_event_header& e) {
    // Times before the current frame or past the block apply at once / at the last frame.
    return std::clamp<std::int64_t>(e.time, at, frames > 0 ? frames - 1 : 0);
  };
  // Each pass applies the events due at frame at, then renders up to the next one. With 64 frames
  // and events at 0, 16 and 16, the first pass applies one event and renders frames 0 to 15, the
  // second applies two and renders the other 48. The test stands at the end so that a block of 0
  // frames still applies its events.
  do {
    std::int32_t until = frames;
    while (next < count) {
      const clap_event_header* e = in->get(in, next);
      if (e == nullptr) {
        ++next;
        continue;
      }
      const std::int64_t t = eventTime(*e);
      // A later event is not consumed: next stays on it, and the following pass, which starts at
      // its frame, applies it.
      if (t > at) {
        until = static_cast<std::int32_t>(t);
        break;
      }
      ApplyEvent(*e);
      ++next;
    }
    // For a block of 0 frames the runner is still called once, with a length of 0.
    if (until > at || frames == 0) {
      if (use64) {
        RunSegment(arrays64, auxLive, at, until - at);
      } else {
        RunSegment(arrays32, auxLive, at, until - at);
      }
    }
    at = until;
  } while (at < frames);

  // Runs after the audio but still under the lock, as PushEdits requires.
  PushEdits(process.out_events);
  return CLAP_PROCESS_CONTINUE;
}

std::uint32_t ClapPluginInstance::EventBound(const clap_input_events* in, std::uint32_t frames) const
{
  // A missing or incomplete list counts as empty, so callers may use in->get whenever the bound is
  // above 0.
  if (in == nullptr || in->size == nullptr || in->get == nullptr) {
    return 0;
  }
  const std::uint64_t parameters = static_cast<std::uint64_t>(plug->NParams()) + 1;
  // With 9 parameters and 64 frames this is 4 * 10 * 65 = 2600 events. The product is formed in 64
  // bits because long blocks can exceed 32; the result is never above the list's own 32-bit size,
  // so the cast back loses nothing.
  const std::uint64_t bound = kEventsPerParameterFrame * parameters * (std::uint64_t{frames} + 1);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(in->size(in), bound));
}

void ClapPluginInstance::Flush(const clap_input_events* in, const clap_output_events* out)
{
  // The stage decides which thread may call: the audio thread once active, the main thread before
  // that.
  const Stage now = CurrentStage();
  if (now == Stage::Created) {
    return;
  }
  // Never at the same time as process (the host's promise); renders no audio.
  if (now != Stage::Initialised) {
    ExpectAudioThread("params.flush");
  } else {
    ExpectMainThread("params.flush");
  }
  PluginLockGuard guard(plug->Lock());
  // For 0 frames the limit is one frame's worth: 4 * 10 = 40 events with 9 parameters. Event times
  // are ignored here, and the changes apply in list order.
  const std::uint32_t count = EventBound(in, 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (const clap_event_header* e = in->get(in, i)) {
      ApplyEvent(*e);
    }
  }
  PushEdits(out);
}

const void* ClapPluginInstance::GetExtension(const char* id) const
{
  if (id == nullptr) {
    return nullptr;
  }
  const bool hasEditor = plug->Config().hasEditor;
  struct Entry
  {
    const char* id;
    const void* table;
    bool offered;
  };
  // The rows are built on each call because some depend on the plug-in: presets must exist for
  // preset-load, and an editor for the three window extensions. A row not offered answers null,
  // just like an unknown id.
  const Entry entries[] = {
      {CLAP_EXT_AUDIO_PORTS, &kAudioPorts, true},
      {CLAP_EXT_PARAMS, &kParams, true},
      {CLAP_EXT_STATE, &kState, true},
      {CLAP_EXT_LATENCY, &kLatency, true},
      {CLAP_EXT_TAIL, &kTail, true},
      {CLAP_EXT_RENDER, &kRender, true},
      {CLAP_EXT_PRESET_LOAD, &kPresetLoad, plug->NPresets() > 0},
      {CLAP_EXT_PRESET_LOAD_COMPAT, &kPresetLoad, plug->NPresets() > 0},
      {CLAP_EXT_GUI, ClapEditor::GuiTable(), hasEditor},
      {CLAP_EXT_TIMER_SUPPORT, ClapEditor::TimerTable(), hasEditor},
      {CLAP_EXT_POSIX_FD_SUPPORT, ClapEditor::PosixFdTable(), hasEditor && ClapEditor::PosixFdTable() != nullptr},
  };
  for (const Entry& e : entries) {
    if (e.offered && std::strcmp(id, e.id) == 0) {
      return e.table;
    }
  }
  return nullptr;
}

// ---- audio ports

std::uint32_t ClapPluginInstance::AudioPortCount(bool isInput) const
{
  ExpectMainThread("audio_ports.count");
  const ChannelLayout& layout = plug->CurrentLayout();
  const std::uint32_t main = (isInput ? layout.mainIn : layout.mainOut) > 0 ? 1 : 0;
  // A stereo effect with a side-chain in use has two input ports, index 0 for the main input and 1
  // for the side-chain, and one output port.
  return main + (isInput && plug->HasAuxInput() && layout.aux > 0 ? 1 : 0);
}

bool ClapPluginInstance::AudioPortInfo(std::uint32_t index, bool isInput, clap_audio_port_info& info) const
{
  ExpectMainThread("audio_ports.get");
  if (index >= AudioPortCount(isInput)) {
    return false;
  }
  const ChannelLayout& layout = plug->CurrentLayout();
  info = {};
  const bool aux = isInput && index == 1;
  const std::int32_t channels = aux ? layout.aux : isInput ? layout.mainIn : layout.mainOut;
  const std::int32_t other = isInput ? layout.mainOut : layout.mainIn;
  info.id = aux ? kAuxPortId : kPortId;
  CopyText(info.name, sizeof info.name, aux ? plug->Config().auxInput.name : isInput ? "Main Input" : "Output");
  // Process can run in either sample type but uses one type for all ports of a call, hence both
  // the 64-bit and the common-size flag.
  info.flags = (aux ? 0u : CLAP_AUDIO_PORT_IS_MAIN) | CLAP_AUDIO_PORT_SUPPORTS_64BITS |
               CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE;
  info.channel_count = static_cast<std::uint32_t>(channels);
  // Only mono and stereo have a named type; for other counts the host has channel_count alone to
  // go by.
  info.port_type = channels == 1 ? CLAP_PORT_MONO : channels == 2 ? CLAP_PORT_STEREO : nullptr;
  // Equal main counts, such as 2 in and 2 out, let the host use one buffer for both. With 1 in and
  // 2 out there is no pair, and the side-chain never has one.
  info.in_place_pair = !aux && other == channels ? kPortId : CLAP_INVALID_ID;
  return true;
}

// ---- parameters

std::uint32_t ClapPluginInstance::ParamCount() const
{
  ExpectMainThread("params.count");
  return static_cast<std::uint32_t>(plug->NParams()) + (plug->Config().isInstrument ? 0u : 1u);
}

bool ClapPluginInstance::ParamInfo(std::uint32_t index, clap_param_info& info) const
{
  ExpectMainThread("params.get_info");
  if (index >= ParamCount()) {
    return false;
  }
  info = {};
  // The bypass sits behind the last real parameter: with 9 parameters it is index 9, but its id is
  // kBypassParamId. For an instrument this index has already failed the count check.
  if (index == static_cast<std::uint32_t>(plug->NParams())) {
    info.id = kBypassParamId;
    info.flags = CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_AUTOMATABLE;
    CopyText(info.name, sizeof info.name, "Bypass");
    info.min_value = 0.0;
    info.max_value = 1.0;
    info.default_value = 0.0;
    return true;
  }
  const PluginParam& p = *plug->GetParam(static_cast<std::int32_t>(index));
  // Id and index are the same number, which IsParamId and the lookups through GetParam depend on.
  info.id = index;
  info.flags = p.canAutomate ? CLAP_PARAM_IS_AUTOMATABLE : 0u;
  CopyText(info.name, sizeof info.name, p.name);
  CopyText(info.module, sizeof info.module, p.group);
  info.min_value = p.min;
  info.max_value = p.max;
  // A default outside the range (the definitions do not clamp it) is told clamped.
  info.default_value = std::clamp(p.defaultValue, p.min, p.max);
  return true;
}

bool ClapPluginInstance::ParamValue(clap_id id, double& value) const
{
  ExpectMainThread("params.get_value");
  if (!IsParamId(id)) {
    return false;
  }
  value = id == kBypassParamId ? (plug->IsBypassed() ? 1.0 : 0.0)
                               : plug->GetParam(static_cast<std::int32_t>(id))->value.load();
  return true;
}

bool ClapPluginInstance::ParamValueToText(clap_id id, double value, char* text, std::uint32_t capacity) const
{
  ExpectMainThread("params.value_to_text");
  std::string out;
  // The tests run in this order so that an unknown id does not reach the plug-in. A text too long
  // for the buffer is cut by CopyText and still counts as success.
  if (capacity == 0 || !IsParamId(id) || plug->GetParamTextByPlain(id, value, out) != HostResult::Ok) {
    return false;
  }
  CopyText(text, capacity, out.c_str());
  return true;
}

bool ClapPluginInstance::ParamTextToValue(clap_id id, const char* text, double& value) const
{
  ExpectMainThread("params.text_to_value");
  return IsParamId(id) && plug->GetParamPlainByText(id, text, value) == HostResult::Ok;
}

// ---- editor edits

void ClapPluginInstance::QueueEdit(std::uint16_t type, std::uint32_t id, double value)
{
  {
    // The inner block drops this guard before the host is called. performEdit arrives with the
    // lock already held, so it has to be a lock that one thread can take again.
    PluginLockGuard guard(plug->Lock());
    // A full queue drops the new edit rather than growing. Erasing in PushEdits keeps the
    // capacity, so the limit does not change over time.
    if (pending.size() < pending.capacity()) {
      pending.push_back({type, id, value});
    }
  }
  // Asks the host for a flush, so that edits go out even when no block is being processed.
  if (hostExt.params != nullptr) {
    hostExt.params->request_flush(host);
  }
}

// The 0.0 is a filler: PushEdits does not read the value of a gesture.
void ClapPluginInstance::beginEdit(std::uint32_t id) { QueueEdit(CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0.0); }

void ClapPluginInstance::performEdit(std::uint32_t id, double /*normalized*/)
{
  // Called with the lock held, after the editor stored the value: the plain value is sent.
  const PluginParam* p = plug->GetParam(static_cast<std::int32_t>(id));
  if (p != nullptr) {
    QueueEdit(CLAP_EVENT_PARAM_VALUE, id, p->value);
  }
}

void ClapPluginInstance::endEdit(std::uint32_t id) { QueueEdit(CLAP_EVENT_PARAM_GESTURE_END, id, 0.0); }

void ClapPluginInstance::PushEdits(const clap_output_events* out)
{
  // Without an output list the edits stay queued for a later call instead of being lost.
  if (pending.empty() || out == nullptr || out->try_push == nullptr) {
    return;
  }
  std::size_t sent = 0;
  for (const PendingEdit& edit : pending) {
    bool pushed = false;
    if (edit.type == CLAP_EVENT_PARAM_VALUE) {
      clap_event_param_value e{};
      // Time 0 puts the edit at the start of the block, and the live flag marks it as a user's
      // action rather than played-back automation.
      e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_IS_LIVE};
      e.param_id = edit.id;
      // In CLAP, -1 in these four fields matches everything, so the value is the global one and
      // not tied to a note.
      e.note_id = -1;
      e.port_index = -1;
      e.channel = -1;
      e.key = -1;
      e.value = edit.value;
      pushed = out->try_push(out, &e.header);
    } else {
      clap_event_param_gesture e{};
      e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, edit.type, CLAP_EVENT_IS_LIVE};
      e.param_id = edit.id;
      pushed = out->try_push(out, &e.header);
    }
    if (!pushed) {
      break;  // the rest goes with the next block, in order
    }
    ++sent;
  }
  // Removes only what the host accepted. If it refuses the third of five edits, sent is 2 and the
  // last three stay in their order, so a gesture's begin still precedes its end.
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(sent));
}

// ---- state

bool ClapPluginInstance::SaveState(const clap_ostream* stream)
{
  ExpectMainThread("state.save");
  if (CurrentStage() == Stage::Created) {
    return false;
  }
  ClapOutputStream out(*stream);
  // Success needs both: the plug-in reported no error and the stream recorded no failure.
  return plug->WriteState(out) == HostResult::Ok && !out.Failed();
}

bool ClapPluginInstance::LoadState(const clap_istream* stream)
{
  ExpectMainThread("state.load");
  if (CurrentStage() == Stage::Created) {
    return false;
  }
  ClapInputStream in(*stream);
  if (plug->ReadWholeState(in) != HostResult::Ok) {
    return false;
  }
  // Tells the host to read the parameter values again, since they changed without events. Unlike
  // LoadPreset, this does not mark the state dirty: the host itself supplied it.
  if (hostExt.params != nullptr) {
    hostExt.params->rescan(host, CLAP_PARAM_RESCAN_VALUES);
  }
  return true;
}

// ---- render mode

bool ClapPluginInstance::SetRenderMode(std::int32_t mode)
{
  ExpectMainThread("render.set");
  // An unknown mode is refused before anything is stored, so the previous one stays.
  if (CurrentStage() == Stage::Created || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)) {
    return false;
  }
  // The plug-in decides what the mode means (offline: blocks may wait for background
  // work, so a render does not depend on timing); the next block follows it.
  renderMode = mode == CLAP_RENDER_OFFLINE ? ProcessMode::Offline : ProcessMode::Realtime;
  // The plug-in is told at once, while the stored copy serves the next Activate, which passes it
  // on in its set-up.
  plug->SetProcessMode(renderMode);
  return true;
}

// ---- presets

bool ClapPluginInstance::LoadPreset(std::uint32_t kind, const char* location, const char* key)
{
  ExpectMainThread("preset_load.from_location");
  if (CurrentStage() == Stage::Created) {
    return false;
  }
  bool loaded = false;
  // The key is a single digit: "7" recalls preset 7, while "12" fails because its second character
  // is not the terminator. key[0] is tested first, so key[1] is not read for an empty key.
  if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && location == nullptr && key != nullptr && key[0] >= '0' &&
      key[0] <= '9' && key[1] == '\0') {
    loaded = plug->RecallPreset(key[0] - '0');
  }
  if (!loaded) {
    // Bad arguments and a recall that failed end here alike. The host gets the message as well as
    // the false result.
    if (hostExt.presetLoad != nullptr) {
      hostExt.presetLoad->on_error(host, kind, location, key, 0, "no such preset");
    }
    return false;
  }
  if (hostExt.params != nullptr) {
    hostExt.params->rescan(host, CLAP_PARAM_RESCAN_VALUES);
  }
  if (hostExt.state != nullptr) {
    hostExt.state->mark_dirty(host);
  }
  if (hostExt.presetLoad != nullptr) {
    // Kind, location and key go back just as they came, so the host can tell which of its presets
    // is now loaded.
    hostExt.presetLoad->loaded(host, kind, location, key);
  }
  return true;
}

// ---- editor

bool ClapPluginInstance::CreateEditor(const char* api, bool floating)
{
  // One editor at a time: a second create fails until DestroyEditor has run.
  if (editor != nullptr || CurrentStage() == Stage::Created || !plug->Config().hasEditor ||
      plug->GetEditor() == nullptr || !ClapEditor::Supports(api, floating)) {
    return false;
  }
  editor = std::make_unique<ClapEditor>(*this);
  return true;
}

void ClapPluginInstance::DestroyEditor() { editor.reset(); }

}  // namespace Vexa
