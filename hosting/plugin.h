#pragma once

// One plug-in instance driven the way a DAW drives it: creation and initialisation,
// the controller (same object or a separate class, connected both ways), processing
// setup and blocks, parameters and state. Raw interfaces stay reachable for tests that
// poke edge cases.
//
// Threads: a Plugin is used from one thread at a time (the caller plays both the DAW's
// main and audio thread). Only the component handler may be called from elsewhere.

#include "hosting/component_handler.h"
#include "hosting/event_list.h"
#include "hosting/host_application.h"
#include "hosting/module.h"
#include "hosting/parameter_changes.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Vexa::hosting {

enum class Precision { Float32, Float64 };

/// One bus as getBusInfo / getBusArrangement report it.
struct BusDescription
{
  vst3::int32 index = 0;
  std::string name;
  vst3::MediaType media_type = vst3::kAudio;
  vst3::BusDirection direction = vst3::kInput;
  vst3::int32 channels = 0;
  vst3::BusType bus_type = vst3::kMain;
  vst3::uint32 flags = 0;                    // BusInfo::BusFlags bits
  vst3::SpeakerArrangement arrangement = 0;  // audio buses; 0 when getBusArrangement fails
};

/// One parameter as getParameterInfo reports it (strings in UTF-8).
struct ParameterDescription
{
  vst3::ParamID id = 0;
  std::string title;
  std::string short_title;
  std::string units;
  vst3::int32 step_count = 0;
  double default_normalized = 0;
  vst3::UnitID unit_id = 0;
  vst3::int32 flags = 0;  // ParameterInfo::ParameterFlags bits
};

struct ProcessConfig
{
  double sample_rate = 44100;
  vst3::int32 max_block = 512;  // frames, > 0
  Precision precision = Precision::Float64;
  vst3::int32 process_mode = vst3::kRealtime;  // ProcessModes
  /// Main buses are always activated; others only when set here or flagged kDefaultActive.
  bool activate_aux_buses = false;
  /// Pass each bus's own arrangement back to setBusArrangements before setup, as DAWs do.
  bool propose_arrangements = true;
  /// When not empty: proposed instead of the buses' own, one per bus in order (a list
  /// left empty proposes that direction's own). Made whatever propose_arrangements says;
  /// the answer is in SetupResults::bus_arrangements and the buffers follow the buses'
  /// channel counts as the plug-in reports them afterwards.
  std::vector<vst3::SpeakerArrangement> input_arrangements;
  std::vector<vst3::SpeakerArrangement> output_arrangements;
};

/// What the plug-in answered during setup (kNotImplemented where a call was not made).
struct SetupResults
{
  vst3::tresult bus_arrangements = vst3::kNotImplemented;
  vst3::tresult setup_processing = vst3::kNotImplemented;
  vst3::tresult set_active = vst3::kNotImplemented;
  vst3::tresult set_processing = vst3::kNotImplemented;
};

/// What the plug-in answered while the instance was being created.
struct CreationResults
{
  vst3::tresult component_initialize = vst3::kNotImplemented;
  vst3::tresult controller_initialize = vst3::kNotImplemented;  // separate controller only
  vst3::tresult connect_component = vst3::kNotImplemented;      // component -> controller
  vst3::tresult connect_controller = vst3::kNotImplemented;     // controller -> component
  vst3::tresult component_get_state = vst3::kNotImplemented;
  vst3::tresult set_component_state = vst3::kNotImplemented;
  vst3::tresult set_component_handler = vst3::kNotImplemented;
};

/// A DAW project's saved plug-in: component state, then controller state.
struct ProjectState
{
  std::vector<std::uint8_t> component;
  std::vector<std::uint8_t> controller;
};

class Plugin
{
public:
  /// Creates the class (see Module::audio_class) and runs: createInstance(IComponent),
  /// initialize(host); the controller by queryInterface(IEditController) on the component
  /// or else getControllerClassId, createInstance(IEditController), initialize and a
  /// two-way IConnectionPoint connection; component getState -> controller
  /// setComponentState; setComponentHandler. Throws std::runtime_error (one line) when
  /// creation, an initialize or the IAudioProcessor query fails; everything made so far is
  /// torn down first.
  explicit Plugin(std::shared_ptr<Module> module, std::string_view class_name = {});
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  /// stop(), then disconnect, terminate the separate controller, terminate the component,
  /// release everything. The Module goes when its last Plugin and owner are gone.
  ~Plugin();

  // --- identity and raw access --------------------------------------------------------
  Module& module() const noexcept { return *mod; }
  const ClassInfo& class_info() const noexcept { return cls; }
  vst3::IComponent* component() const noexcept { return comp.get(); }
  vst3::IAudioProcessor* processor() const noexcept { return proc.get(); }
  /// Null when the plug-in has no controller.
  vst3::IEditController* controller() const noexcept { return ctrl.get(); }
  /// True when the controller is the component object itself.
  bool single_component() const noexcept { return single; }
  const CreationResults& creation_results() const noexcept { return created; }
  ComponentHandler& handler() const noexcept { return *component_handler; }
  HostApplication& host() const noexcept { return *mod->host_application(); }
  /// getProcessContextRequirements, asked once after creation; 0 when not offered.
  vst3::uint32 context_requirements() const noexcept { return context_needs; }

  // --- buses ----------------------------------------------------------------------------
  std::vector<BusDescription> buses(vst3::MediaType type, vst3::BusDirection dir) const;

  // --- processing -----------------------------------------------------------------------
  /// Stops if running, then: setBusArrangements (own arrangements), canProcessSampleSize
  /// (throws std::runtime_error when refused), setupProcessing (throws unless kResultOk),
  /// activateBus, buffer allocation for every audio bus, setActive(1), setProcessing(1).
  /// setActive / setProcessing results are reported, not checked.
  SetupResults setup(double sample_rate, vst3::int32 max_block, Precision precision);
  SetupResults setup(const ProcessConfig& config);
  /// setProcessing(0) and setActive(0) when running; otherwise nothing.
  void stop();
  /// After stop(): setActive(1) and setProcessing(1) with the set-up kept, as a DAW resumes
  /// an insert it had switched off (no new setupProcessing). Nothing when running; throws
  /// std::logic_error before setup. Results as for setup.
  SetupResults resume();
  bool running() const noexcept { return active; }
  const ProcessConfig& config() const noexcept { return cfg; }
  vst3::uint32 latency() const { return proc->getLatencySamples(); }
  vst3::uint32 tail() const { return proc->getTailSamples(); }

  /// Mono helpers: `in` feeds channel 0 of the main input bus, `out` receives channel 0 of
  /// the main output bus; every other input channel is zero. Either sample type works in
  /// either precision (converted at the boundary); in 64-bit precision the double version
  /// hands the plug-in `in` and `out` directly (they may be the same array). Queued
  /// parameter changes go with the call and are cleared after it. Returns process's result.
  /// Throws std::logic_error before setup, std::invalid_argument for frames outside
  /// [0, max_block].
  vst3::tresult process(const double* in, double* out, vst3::int32 frames);
  vst3::tresult process(const float* in, float* out, vst3::int32 frames);

  /// General entry: the plug-in's own bus buffers, allocated by setup for max_block frames
  /// in both sample types (zero-filled). Fill the inputs of the precision in use, call
  /// process_block, read the outputs.
  vst3::int32 input_bus_count() const noexcept { return static_cast<vst3::int32>(inputs.size()); }
  vst3::int32 output_bus_count() const noexcept { return static_cast<vst3::int32>(outputs.size()); }
  vst3::int32 input_channels(vst3::int32 bus) const { return inputs.at(static_cast<std::size_t>(bus)).channels; }
  vst3::int32 output_channels(vst3::int32 bus) const { return outputs.at(static_cast<std::size_t>(bus)).channels; }
  std::span<double> input64(vst3::int32 bus, vst3::int32 channel);
  std::span<float> input32(vst3::int32 bus, vst3::int32 channel);
  std::span<double> output64(vst3::int32 bus, vst3::int32 channel);
  std::span<float> output32(vst3::int32 bus, vst3::int32 channel);
  /// Index of the main input / output bus (the first of type kMain, else 0); -1 when none.
  vst3::int32 main_input_bus() const noexcept { return main_in; }
  vst3::int32 main_output_bus() const noexcept { return main_out; }

  /// The ProcessData for `frames` over the bus buffers, with the queued changes (and any
  /// forwarded edits) as input, a cleared output list and empty event lists. Tests may
  /// alter it and call processor()->process directly. Valid until the next prepare.
  vst3::ProcessData& prepare(vst3::int32 frames);
  /// prepare + process + clear the queued changes.
  vst3::tresult process_block(vst3::int32 frames);

  // --- parameters -----------------------------------------------------------------------
  /// Changes sent with the next process call, and what the plug-in wrote in the last one.
  ParameterChanges& input_changes() noexcept { return *in_changes; }
  ParameterChanges& output_changes() noexcept { return *out_changes; }
  EventList& output_events() noexcept { return *out_events; }
  /// Queues a change for the next process call only.
  void queue_change(vst3::ParamID id, double normalized, vst3::int32 sample_offset = 0);
  /// As a DAW automating: queues the change AND setParamNormalized on the controller.
  void set_parameter(vst3::ParamID id, double normalized, vst3::int32 sample_offset = 0);
  /// When on, every performEdit the controller reports is queued for the next process call
  /// (thread-safe), as a DAW forwards edits to the processor. Off by default.
  void forward_edits(bool on);

  /// The controller calls; these throw std::runtime_error without a controller or when the
  /// plug-in answers with a failure.
  vst3::int32 parameter_count() const;
  ParameterDescription parameter(vst3::int32 index) const;
  std::vector<ParameterDescription> parameters() const;
  /// By title; nullopt when none matches.
  std::optional<ParameterDescription> find_parameter(std::string_view title) const;
  double normalized(vst3::ParamID id) const;
  vst3::tresult set_normalized(vst3::ParamID id, double normalized);
  double to_plain(vst3::ParamID id, double normalized) const;
  double to_normalized(vst3::ParamID id, double plain) const;
  std::string value_text(vst3::ParamID id, double normalized) const;
  /// nullopt when the plug-in does not parse the text.
  std::optional<double> value_from_text(vst3::ParamID id, std::string_view text) const;

  // --- state ----------------------------------------------------------------------------
  /// getState of the component / controller through a memory stream; throws on failure.
  std::vector<std::uint8_t> component_state() const;
  std::vector<std::uint8_t> controller_state() const;
  /// component setState, then controller setComponentState with the same bytes.
  void set_component_state(const std::vector<std::uint8_t>& bytes);
  /// controller setState.
  void set_controller_state(const std::vector<std::uint8_t>& bytes);
  /// Save as a DAW saves a project: component state (throws on failure), then controller
  /// state (left empty when the controller's getState fails).
  ProjectState save_project() const;
  /// Restore as a DAW loads one: component setState, controller setComponentState, then
  /// controller setState when controller bytes are present.
  void load_project(const ProjectState& state);

private:
  struct BusBuffers
  {
    vst3::int32 channels = 0;
    std::vector<std::vector<double>> samples64;
    std::vector<std::vector<float>> samples32;
    std::vector<double*> pointers64;  // at least one entry, so the array always exists
    std::vector<float*> pointers32;

    /// The sample arrays and channel pointers of one sample type.
    template <typename Sample>
    std::vector<std::vector<Sample>>& samples()
    {
      if constexpr (std::is_same_v<Sample, double>) {
        return samples64;
      } else {
        return samples32;
      }
    }
    template <typename Sample>
    std::vector<Sample*>& pointers()
    {
      if constexpr (std::is_same_v<Sample, double>) {
        return pointers64;
      } else {
        return pointers32;
      }
    }
  };

  /// The mono helpers for either sample type: zero-copy when it is the set-up precision,
  /// converted through the bus buffers otherwise.
  template <typename Sample>
  vst3::tresult process_mono(const Sample* in, Sample* out, vst3::int32 frames);

  void teardown() noexcept;
  void require_controller() const;
  void require_setup(vst3::int32 frames) const;
  void allocate(std::vector<BusBuffers>& list, vst3::BusDirection dir);
  void zero_aux_inputs();
  vst3::tresult finish(vst3::tresult result);

  std::shared_ptr<Module> mod;
  ClassInfo cls;
  Ptr<vst3::IComponent> comp;
  Ptr<vst3::IAudioProcessor> proc;
  Ptr<vst3::IEditController> ctrl;
  Ptr<vst3::IConnectionPoint> comp_point;
  Ptr<vst3::IConnectionPoint> ctrl_point;
  bool single = false;
  bool comp_initialized = false;
  bool ctrl_initialized = false;
  bool connected = false;
  CreationResults created;
  vst3::uint32 context_needs = 0;
  Ptr<ComponentHandler> component_handler;

  ProcessConfig cfg;
  bool is_setup = false;
  bool active = false;
  std::vector<BusBuffers> inputs;
  std::vector<BusBuffers> outputs;
  std::vector<vst3::AudioBusBuffers> in_abb;
  std::vector<vst3::AudioBusBuffers> out_abb;
  vst3::int32 main_in = -1;
  vst3::int32 main_out = -1;
  bool inputs_touched = false;  // the general entry handed out input spans
  Ptr<ParameterChanges> in_changes;
  Ptr<ParameterChanges> out_changes;
  Ptr<EventList> in_events;
  Ptr<EventList> out_events;
  vst3::ProcessData data{};

  std::mutex edits_mutex;
  std::vector<std::pair<vst3::ParamID, double>> pending_edits;
};

}  // namespace Vexa::hosting
