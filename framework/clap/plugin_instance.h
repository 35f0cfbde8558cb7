#pragma once
// One CLAP plug-in instance over a plug-in object of the plain layer: the clap_plugin the
// host holds, its life cycle (created, initialised, active, processing), the host's
// extensions it found in init, and the processing call. Every CLAP call arrives through
// the static tables of plugin_instance.cpp, which cast, check the state and forward here;
// a call in the wrong state answers false (or is ignored) and changes nothing.
//
// Threads: the main-thread calls come from the host's main thread; activate's processing
// set-up there too; process, flush while active, reset and start/stop on the audio thread.
// The plug-in object's lock serialises them as in every format.

#include "clap/audio_ports.h"
#include "clap/gui.h"
#include "clap/latency.h"
#include "clap/params.h"
#include "clap/plugin.h"
#include "clap/preset_discovery.h"
#include "clap/state.h"
#include "clap/thread_check.h"
#include "framework/block_runner.h"
#include "framework/clap/plugin_descriptors.h"
#include "framework/host_edit_sink.h"
#include "framework/iplug_vst3.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vexa {

class ClapEditor;

/// The host's extensions, looked up once in init; any may be null.
struct ClapHostExtensions
{
  const clap::clap_host_thread_check* threadCheck = nullptr;
  const clap::clap_host_log* log = nullptr;
  const clap::clap_host_params* params = nullptr;
  const clap::clap_host_state* state = nullptr;
  const clap::clap_host_latency* latency = nullptr;
  const clap::clap_host_timer_support* timer = nullptr;
  const clap::clap_host_posix_fd_support* posixFd = nullptr;
  const clap::clap_host_gui* gui = nullptr;
  const clap::clap_host_preset_load* presetLoad = nullptr;
};

class ClapPluginInstance final : private HostEditSink
{
public:
  enum class Stage { Created, Initialised, Active, Processing };

  /// Makes the plug-in object of `cls`; no host call is made here.
  ClapPluginInstance(const ClapClass& cls, const clap::clap_host* host);
  ~ClapPluginInstance() override;
  ClapPluginInstance(const ClapPluginInstance&) = delete;
  ClapPluginInstance& operator=(const ClapPluginInstance&) = delete;

  const clap::clap_plugin* Abi() const { return &plugin; }
  static ClapPluginInstance* From(const clap::clap_plugin* p);

  IPlugVST3& Plug() { return *plug; }
  const clap::clap_host* Host() const { return host; }
  const ClapHostExtensions& HostExt() const { return hostExt; }
  Stage CurrentStage() const { return stage.load(std::memory_order_acquire); }
  bool IsActive() const { return CurrentStage() >= Stage::Active; }

  /// Checks a thread rule through the host's thread-check (when it has one): a breach is
  /// logged as plug-in misbehaviour to the host's log and, in debug builds, aborts.
  void ExpectMainThread(const char* call) const;
  void ExpectAudioThread(const char* call) const;

  // ---- clap_plugin
  bool Init();
  bool Activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
  void Deactivate();
  bool StartProcessing();
  void StopProcessing();
  void Reset();
  /// How many input events one call reads at most, whatever count the host's list gives:
  /// kEventsPerParameterFrame per host parameter (the plug-in's and the bypass) and frame,
  /// plus one frame's worth for a call of 0 frames and for flush. A host that automates
  /// every parameter at every frame stays well inside it, so every real change applies; a
  /// list claiming 2^32 - 1 events costs no more than the block itself.
  static constexpr std::uint64_t kEventsPerParameterFrame = 4;
  std::uint32_t EventBound(const clap::clap_input_events* in, std::uint32_t frames) const;
  clap::clap_process_status Process(const clap::clap_process& process);
  const void* GetExtension(const char* id) const;
  void OnMainThread() {}

  // ---- clap.audio-ports
  std::uint32_t AudioPortCount(bool isInput) const;
  bool AudioPortInfo(std::uint32_t index, bool isInput, clap::clap_audio_port_info& info) const;

  // ---- clap.params
  std::uint32_t ParamCount() const;
  bool ParamInfo(std::uint32_t index, clap::clap_param_info& info) const;
  bool ParamValue(clap::clap_id id, double& value) const;
  bool ParamValueToText(clap::clap_id id, double value, char* text, std::uint32_t capacity) const;
  bool ParamTextToValue(clap::clap_id id, const char* text, double& value) const;
  void Flush(const clap::clap_input_events* in, const clap::clap_output_events* out);

  // ---- clap.state
  bool SaveState(const clap::clap_ostream* stream);
  bool LoadState(const clap::clap_istream* stream);

  // ---- clap.render
  bool SetRenderMode(std::int32_t mode);

  // ---- clap.preset-load
  bool LoadPreset(std::uint32_t kind, const char* location, const char* key);

  // ---- clap.gui and its timer and descriptor callbacks
  ClapEditor* Editor() const { return editor.get(); }
  bool CreateEditor(const char* api, bool floating);
  void DestroyEditor();

private:
  // HostEditSink: the editor's edits, queued for the next process or flush.
  void beginEdit(std::uint32_t id) override;
  void performEdit(std::uint32_t id, double normalized) override;
  void endEdit(std::uint32_t id) override;
  bool popupContextMenu(std::uint32_t, std::int32_t, std::int32_t) override { return false; }

  struct PendingEdit
  {
    std::uint16_t type;
    std::uint32_t id;
    double value;
  };
  void QueueEdit(std::uint16_t type, std::uint32_t id, double value);
  /// Applies one core event (param values; everything else is skipped). [lock held]
  void ApplyEvent(const clap::clap_event_header& event);
  /// Pushes the queued edits in order. [lock held]
  void PushEdits(const clap::clap_output_events* out);
  bool IsParamId(clap::clap_id id) const;
  void ReportThread(const char* call, const char* rule) const;

  const ClapClass& cls;
  const clap::clap_host* host;
  std::unique_ptr<IPlugVST3> plug;
  BlockRunner runner;
  bool setUp = false;  // a processing set-up was accepted (activate)
  clap::clap_plugin plugin{};
  ClapHostExtensions hostExt;
  std::atomic<Stage> stage{Stage::Created};
  ProcessMode renderMode = ProcessMode::Realtime;  // render.set's, kept across activations
  // The host's arrays of the current call, one per plug-in channel (null: not supplied),
  // and the same moved to the frame where the current segment starts.
  template <typename Sample>
  struct HostArrays
  {
    std::vector<Sample*> in, out, aux, segmentIn, segmentOut, segmentAux;
    explicit HostArrays(const IPlugBase& plug);
  };
  template <typename Sample>
  void RunSegment(HostArrays<Sample>& arrays, bool auxLive, std::int32_t at, std::int32_t frames);
  HostArrays<float> arrays32;
  HostArrays<double> arrays64;
  std::vector<PendingEdit> pending;  // under the plug-in's lock; capacity fixed in the constructor
  std::unique_ptr<ClapEditor> editor;
};

}  // namespace Vexa
