#pragma once
// The framework base of a plug-in object: its parameters, factory presets, per-instance
// lock, sampling rate, bypass state and editor attachment, and the three hooks a plug-in
// overrides. No host protocol type appears here; IPlugVST3 adds the host-visible calls.
//
// Threads: the processing call runs on the host's audio thread holding Lock(); state calls,
// initialisation and preset loads on the main thread; editor edits on the editor's thread.

#include "framework/channel_io.h"
#include "framework/host_edit_sink.h"
#include "framework/plugin_config.h"
#include "framework/plugin_lock.h"
#include "framework/plugin_param.h"
#include "framework/saved_state.h"
#include "gui/editor_host.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace Vexa {

/// How the host runs processing (IPlugBase::SetProcessMode).
///   Realtime  played back live against the audio deadline (also a host that renders in
///             real-time mode as fast as it can).
///   Prefetch  rendered ahead of playback, still against playback's deadline.
///   Offline   rendered with no deadline (an export, a bounce, free-wheeling): a block may
///             wait for background work.
enum class ProcessMode : std::uint8_t { Realtime, Prefetch, Offline };

/// The channel counts in force: the main input and output (a legal pair of the class's
/// channel I/O) and the side-chain bus (0 for a class without one).
struct ChannelLayout
{
  std::int32_t mainIn = 0;
  std::int32_t mainOut = 0;
  std::int32_t aux = 0;

  friend bool operator==(const ChannelLayout&, const ChannelLayout&) = default;
};

/// One block as the format adapter hands it to ProcessBuses. Every pointer given is valid
/// for `frames` samples and the arrays hold exactly the counts given:
/// - inputs / outputs: the main channels of the layout in force (CurrentLayout()). A
///   channel the host did not supply (a missing bus, pointer array or sample pointer, fewer
///   channels than announced) is the adapter's own memory: silence for an input, discarded
///   for an output. Inputs and outputs may be the same memory (in-place).
/// - aux: the side-chain channels, only while the side-chain is live: the class has one,
///   the host has it switched on (VST3: activateBus; default off) and supplies a sample
///   pointer for every channel of the layout's aux count. Otherwise aux is null and
///   auxChannels 0, and the plug-in keys from its main input. A side-chain is never
///   partly live.
/// Inputs are read-only for the plug-in (they may be the host's memory).
struct BlockBuses
{
  double** inputs = nullptr;
  std::int32_t inputChannels = 0;
  double** outputs = nullptr;
  std::int32_t outputChannels = 0;
  double** aux = nullptr;
  std::int32_t auxChannels = 0;  // 0 or CurrentLayout().aux
  std::int32_t frames = 0;       // 0 .. GetBlockSize()
};

class IPlugBase : public gui::EditorHost
{
public:
  /// Creates config.nParams undefined parameters, config.nPresets unfilled preset slots
  /// named "empty", the channel counts from config.channelIO and the sampling rate
  /// config.initialSampleRate. `config` is copied; its strings must be static.
  explicit IPlugBase(const PluginConfig& config);
  IPlugBase(const IPlugBase&) = delete;
  IPlugBase& operator=(const IPlugBase&) = delete;

  // The plug-in's hooks, in this order; the defaults do nothing.
  ~IPlugBase() override;
  /// The host set up processing: the sampling rate is stored. Called without the lock held.
  virtual void PrepareForPlayback();
  /// Parameter `index` has a new plain value. Called with Lock() held.
  virtual void ParameterChanged(std::int32_t index);
  /// Process `frames` frames from inputs[0] into outputs[0] (one pointer per channel).
  /// Called with Lock() held; frames may be 0.
  virtual void ProcessBlock(double** inputs, double** outputs, std::int32_t frames);
  /// Processing is about to start (a processing set-up, or activation): finish background
  /// work a first block would otherwise race, so that block does not depend on thread
  /// timing. Called with Lock() held on the host's main thread while processing is stopped;
  /// may wait.
  virtual void FinishBackgroundWork();
  /// The block with its buses: what every format adapter calls, with Lock() held (the
  /// same moment as ProcessBlock, which the default forwards to with block.inputs,
  /// block.outputs and block.frames). A class with several channel layouts or a
  /// side-chain overrides this one instead of ProcessBlock.
  virtual void ProcessBuses(const BlockBuses& block);

  const PluginConfig& Config() const { return config; }

  // Parameters, by index 0 .. NParams() - 1; null for any other index.
  PluginParam* GetParam(std::int32_t index);
  const PluginParam* GetParam(std::int32_t index) const;
  std::int32_t NParams() const { return static_cast<std::int32_t>(params.size()); }

  /// Frames per second; config.initialSampleRate until the host sets one.
  double GetSampleRate() const { return sampleRate; }
  /// Stores the host's rate (processing set-up, audio stopped). Calls no hook.
  void SetSampleRate(double rate) { sampleRate = rate; }
  /// The largest frame count ProcessBlock will be given, as the host's processing set-up
  /// announced it; 0 until a set-up. A plug-in sizes its buffers for it in
  /// PrepareForPlayback, so that processing allocates nothing.
  std::int32_t GetBlockSize() const { return blockSize; }
  /// Stores the announced maximum (processing set-up, audio stopped). Calls no hook.
  void SetBlockSize(std::int32_t frames) { blockSize = frames; }

  /// The re-entrant lock of this plug-in object.
  PluginLock& Lock() { return lock; }

  /// Host bypass state (readable from any thread).
  bool IsBypassed() const { return bypassed.load(std::memory_order_relaxed); }
  /// How the host runs processing, as each format tells it. The one call every format
  /// adapter makes; the plug-in reads the mode at every block and decides what it means
  /// (VexaTintrel: when the gain moves from its direct path to its table after a curve
  /// change, and whether a block may wait for that table). Map onto it:
  ///   VST3  setupProcessing's processMode: kRealtime -> Realtime, kPrefetch -> Prefetch,
  ///         kOffline -> Offline (any other value -> Realtime).
  ///   CLAP  the render extension's set(): CLAP_RENDER_REALTIME -> Realtime,
  ///         CLAP_RENDER_OFFLINE -> Offline.
  ///   LV2   the lv2:freeWheeling control port, read in run() before the block: 1 (or any
  ///         value above 0.5) -> Offline, else Realtime.
  /// Any thread may call it, also the audio thread between blocks (LV2's port is read in
  /// run()): it only stores an atomic value, takes no lock, allocates nothing and never
  /// waits. It calls no hook; the next ProcessBlock follows the new mode. The mode stays
  /// as set until the next call; a fresh instance is in Realtime.
  void SetProcessMode(ProcessMode mode) { processMode.store(mode, std::memory_order_relaxed); }
  ProcessMode GetProcessMode() const { return processMode.load(std::memory_order_relaxed); }
  /// GetProcessMode() == Offline: blocks may wait for background work, so a render does not
  /// depend on timing. Real-time and prefetch are played back against a deadline.
  bool IsRenderingOffline() const { return GetProcessMode() == ProcessMode::Offline; }
  /// SetProcessMode(offline ? Offline : Realtime).
  void SetRenderingOffline(bool offline) { SetProcessMode(offline ? ProcessMode::Offline : ProcessMode::Realtime); }
  void SetBypassed(bool on) { bypassed.store(on, std::memory_order_relaxed); }

  /// Index of the preset recalled most recently; 0 until a recall.
  std::int32_t CurrentPreset() const { return currentPreset.load(std::memory_order_relaxed); }

  std::int32_t NPresets() const { return static_cast<std::int32_t>(presets.size()); }
  /// Preset slot `index`, or null outside 0 .. NPresets() - 1.
  const PresetSlot* GetPresetSlot(std::int32_t index) const;

  /// Fills the first unfilled preset slot: marks it filled, copies `name` (cut to 255
  /// characters) and stores the values unchanged as doubles (no clamping). Takes no lock;
  /// meant for the plug-in's constructor. Returns false and changes nothing when every slot
  /// is filled or when the number of values is not NParams().
  bool AddFactoryPreset(const char* name, std::initializer_list<double> values);

  /// Loads preset `index` through UnserializeParams (clamped values, ParameterChanged for
  /// every parameter), makes it the current preset and sets every editor control from its
  /// parameter. False, changing nothing, for an index outside the slots or an unfilled slot.
  /// The host is not told about the new values.
  bool RecallPreset(std::int32_t index);

  /// Under Lock(): appends every parameter's value, in index order, as 8 bytes each.
  /// True when the chunk is not empty afterwards.
  bool SerializeParams(StateChunk& chunk);

  /// Under Lock(): reads one value per parameter in index order from byte `startPos`,
  /// stores each clamped into [min, max] (a value that is not finite keeps the parameter's
  /// current value), then calls ParameterChanged for every index in order. Returns the
  /// position after the last value; -1, changing nothing, when the chunk does not hold a
  /// value for every parameter from startPos.
  std::int32_t UnserializeParams(const StateChunk& chunk, std::int32_t startPos);

  // Channel layout from config.channelIO: the largest input and output counts of its pairs.
  std::int32_t NInChannels() const { return nInChannels; }
  std::int32_t NOutChannels() const { return nOutChannels; }
  const std::vector<ChannelIO>& ChannelIOs() const { return channelIOs; }
  /// True when some legal pair matches; a negative count matches any.
  bool LegalIO(std::int32_t nIn, std::int32_t nOut) const;

  // Side-chain bus from config.auxInput.
  bool HasAuxInput() const { return config.auxInput.name != nullptr; }
  /// The largest side-chain channel count (what an adapter sizes for); 0 without a bus.
  std::int32_t NAuxChannels() const { return HasAuxInput() ? config.auxInput.maxChannels : 0; }
  /// Whether `layout` is one the class takes: a legal main pair, and an aux count inside
  /// config.auxInput's range (exactly 0 for a class without a side-chain).
  bool AcceptsLayout(const ChannelLayout& layout) const;
  /// The layout in force; until a host chooses one, the announced one: NInChannels(),
  /// NOutChannels() and NAuxChannels().
  const ChannelLayout& CurrentLayout() const { return layout; }
  /// Puts `layout` in force when AcceptsLayout, else returns false and keeps the current
  /// one. Call it only while processing is stopped (the adapters refuse a change while the
  /// instance is active); calls no hook.
  bool SetLayout(const ChannelLayout& layout);

  /// Under Lock(): sets every control of `editor` from its parameter, in index order
  /// (SetParameterFromPlug(i, PlainToNormalized(value))), then keeps it. The plug-in object
  /// owns it from then on; a second call replaces (destroys) the first editor.
  void AttachEditor(std::unique_ptr<gui::EditorAttachment> editor);
  /// Under Lock(): destroys the attached editor, if any. A plug-in whose editor runs its own
  /// thread calls this first in its destructor, so no edit reaches a half-destroyed object.
  void DetachEditor();
  /// The attached editor, or null.
  gui::EditorAttachment* GetEditor() const { return editor.get(); }
  /// Sets the controls bound to parameter `index` (all parameters) from the current value.
  /// Takes no lock: call it with Lock() held or where nothing else changes the values.
  /// Nothing happens without an editor or for an index outside the parameters.
  void SyncEditorFromParameter(std::int32_t index);
  void SyncEditorFromAllParameters();

  /// Where editor edits are reported; null (the default) means nobody listens. The sink
  /// is not owned and must outlive its use; the adapter resets it before it goes away.
  void SetHostEditSink(HostEditSink* sink) { editSink.store(sink, std::memory_order_release); }
  HostEditSink* GetHostEditSink() const { return editSink.load(std::memory_order_acquire); }

  // gui::EditorHost, called on the editor's thread.
  /// Under Lock(): SetFromNormalized(normalized), performEdit(index, normalized) to the
  /// host, ParameterChanged(index). Ignored for an index outside the parameters or a value
  /// that is not finite.
  void SetParameterFromEditor(std::int32_t index, double normalized) override;
  /// beginEdit / endEdit of `index` to the host edit sink, if any.
  void BeginInformHostOfParamChange(std::int32_t index) override;
  void EndInformHostOfParamChange(std::int32_t index) override;
  /// Asks the host edit sink for its context menu; false without a sink.
  bool PopupHostContextMenuForParam(std::int32_t index, std::int32_t x, std::int32_t y) override;
  /// DisplayTextForHost(plain, false, true); empty outside the parameters.
  std::string ParamDisplayText(std::int32_t index, double plain) const override;
  /// The parameter's value, min, max and PlainToNormalized; 0 outside the parameters.
  /// ParamValue reads under Lock(), which the processing call holds while it writes.
  double ParamValue(std::int32_t index) const override;
  double ParamMin(std::int32_t index) const override;
  double ParamMax(std::int32_t index) const override;
  double ParamPlainToNormalized(std::int32_t index, double plain) const override;

private:
  PluginConfig config;
  std::vector<PluginParam> params;
  std::vector<PresetSlot> presets;
  std::vector<ChannelIO> channelIOs;
  std::int32_t nInChannels = 0;
  std::int32_t nOutChannels = 0;
  ChannelLayout layout;
  double sampleRate;
  std::int32_t blockSize = 0;
  PluginLock lock;
  std::atomic<bool> bypassed{false};
  std::atomic<ProcessMode> processMode{ProcessMode::Realtime};
  std::atomic<std::int32_t> currentPreset{0};
  std::atomic<HostEditSink*> editSink{nullptr};
  std::unique_ptr<gui::EditorAttachment> editor;
};

}  // namespace Vexa
