/*
 * Runs one plug-in instance from creation to release and passes audio blocks through it.
 * Construction initializes the component, finds or creates its controller, connects the two and
 * copies the component's state across; setup then settles buses and sample size, allocates buffers
 * and activates. Each block goes through prepare, the plug-in's process call and finish, which
 * share one ProcessData and the queued parameter changes. Teardown undoes construction, guided by
 * flags that record how far it got, so it serves both the destructor and a failed constructor.
 */
#include "hosting/plugin.h"

#include "hosting/memory_stream.h"
#include "hosting/text.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace Vexa::hosting {

namespace {

std::string failed(const char* call, vst3::tresult r) { return std::string(call) + " failed: " + result_name(r); }

// Shared by component and controller through a captureless lambda that casts self back. The void
// pointer carries no type, so self must be exactly the interface pointer the lambda casts to. A
// refusal throws with the name of the call.
std::vector<std::uint8_t> read_state(vst3::tresult (*call)(void*, vst3::IBStream*), void* self, const char* name)
{
  auto stream = make_ref<MemoryStream>();
  const vst3::tresult r = call(self, stream.get());
  if (r != vst3::kResultOk) {
    throw std::runtime_error(failed(name, r));
  }
  return stream->bytes();
}

}  // namespace

Plugin::Plugin(std::shared_ptr<Module> module, std::string_view class_name)
  : mod(std::move(module)),
    cls(mod->audio_class(class_name)),
    component_handler(make_ref<ComponentHandler>()),
    in_changes(make_ref<ParameterChanges>()),
    out_changes(make_ref<ParameterChanges>()),
    in_events(make_ref<EventList>(0)),
    out_events(make_ref<EventList>())
{
  vst3::FUnknown* context = mod->host_context();
  // A constructor that throws does not get its destructor run, so the handler below has to release
  // what was already created.
  try {
    void* obj = nullptr;
    vst3::tresult r = mod->factory()->createInstance(cls.cid, vst3::IComponent::iid, &obj);
    if (r != vst3::kResultOk || obj == nullptr) {
      throw std::runtime_error(failed(("createInstance(IComponent) of \"" + cls.name + "\"").c_str(), r));
    }
    // Takes over the reference createInstance handed out, without adding another.
    comp = Ptr<vst3::IComponent>::adopt(static_cast<vst3::IComponent*>(obj));

    created.component_initialize = comp->initialize(context);
    if (created.component_initialize != vst3::kResultOk) {
      throw std::runtime_error(failed("IComponent::initialize", created.component_initialize));
    }
    // Set only after success, so teardown does not terminate a component whose initialize failed.
    comp_initialized = true;

    proc = query<vst3::IAudioProcessor>(comp.get());
    if (!proc) {
      throw std::runtime_error("the component of \"" + cls.name + "\" has no IAudioProcessor");
    }

    // A component that also answers for the controller interface is a single object and is already
    // initialized. ctrl_initialized stays false for it, so teardown terminates it once and not
    // twice.
    ctrl = query<vst3::IEditController>(comp.get());
    single = static_cast<bool>(ctrl);
    if (!ctrl) {
      vst3::TUID controller_cid{};
      // A component that names no controller class is accepted: ctrl stays null, and the methods
      // that need it throw through require_controller.
      if (comp->getControllerClassId(controller_cid.bytes) == vst3::kResultOk) {
        // Clears the component's pointer left from the first call, so the null test below judges
        // only this one.
        obj = nullptr;
        r = mod->factory()->createInstance(controller_cid, vst3::IEditController::iid, &obj);
        if (r != vst3::kResultOk || obj == nullptr) {
          throw std::runtime_error(failed("createInstance(IEditController)", r));
        }
        ctrl = Ptr<vst3::IEditController>::adopt(static_cast<vst3::IEditController*>(obj));
        created.controller_initialize = ctrl->initialize(context);
        if (created.controller_initialize != vst3::kResultOk) {
          throw std::runtime_error(failed("IEditController::initialize", created.controller_initialize));
        }
        ctrl_initialized = true;
        comp_point = query<vst3::IConnectionPoint>(comp.get());
        ctrl_point = query<vst3::IConnectionPoint>(ctrl.get());
        // Connecting needs both sides to offer a connection point. The two answers are recorded
        // for the caller, and a refusal does not stop construction.
        if (comp_point && ctrl_point) {
          created.connect_component = comp_point->connect(ctrl_point.get());
          created.connect_controller = ctrl_point->connect(comp_point.get());
          connected = true;
        }
      }
    }

    // Brings the controller in line with the component's initial state. Outcomes here are recorded
    // and not thrown, and setComponentState is left out when the component gave no state.
    if (ctrl) {
      auto stream = make_ref<MemoryStream>();
      created.component_get_state = comp->getState(stream.get());
      if (created.component_get_state == vst3::kResultOk) {
        // Writing left the position at the end, so the controller would otherwise find nothing to
        // read.
        stream->seek(0, vst3::IBStream::kIBSeekSet, nullptr);
        created.set_component_state = ctrl->setComponentState(stream.get());
      }
      created.set_component_handler = ctrl->setComponentHandler(component_handler.get());
    }

    if (auto needs = query<vst3::IProcessContextRequirements>(comp.get())) {
      context_needs = needs->getProcessContextRequirements();
    }
  } catch (...) {
    teardown();
    throw;
  }
}

Plugin::~Plugin() { teardown(); }

// Order matters: processing stops first, then the two halves are disconnected while both are still
// alive, then the controller is terminated before the component, and the interface references go
// last. Each step checks or clears its own flag or pointer, so the call works after a partly
// finished construction.
void Plugin::teardown() noexcept
{
  stop();
  if (connected) {
    comp_point->disconnect(ctrl_point.get());
    ctrl_point->disconnect(comp_point.get());
    connected = false;
  }
  comp_point.reset();
  ctrl_point.reset();
  if (ctrl_initialized) {
    ctrl->terminate();
    ctrl_initialized = false;
  }
  if (comp_initialized) {
    comp->terminate();
    comp_initialized = false;
  }
  proc.reset();
  ctrl.reset();
  comp.reset();
}

std::vector<BusDescription> Plugin::buses(vst3::MediaType type, vst3::BusDirection dir) const
{
  std::vector<BusDescription> list;
  const vst3::int32 count = comp->getBusCount(type, dir);
  for (vst3::int32 i = 0; i < count; ++i) {
    vst3::BusInfo info{};
    BusDescription d;
    d.index = i;
    d.media_type = type;
    d.direction = dir;
    // A bus whose info is refused still enters the list with its default fields, so a position in
    // the list equals the bus index.
    if (comp->getBusInfo(type, dir, i, &info) == vst3::kResultOk) {
      d.name = to_utf8(info.name, 128);
      d.channels = info.channelCount;
      d.bus_type = info.busType;
      d.flags = info.flags;
    }
    if (type == vst3::kAudio) {
      vst3::SpeakerArrangement arr = 0;
      if (proc->getBusArrangement(dir, i, &arr) == vst3::kResultOk) {
        d.arrangement = arr;
      }
    }
    list.push_back(std::move(d));
  }
  return list;
}

SetupResults Plugin::setup(double sample_rate, vst3::int32 max_block, Precision precision)
{
  ProcessConfig c;
  c.sample_rate = sample_rate;
  c.max_block = max_block;
  c.precision = precision;
  return setup(c);
}

SetupResults Plugin::setup(const ProcessConfig& config)
{
  // The negated comparison also rejects a NaN sample rate, which a test for <= 0 would let
  // through.
  if (config.max_block <= 0 || !(config.sample_rate > 0)) {
    throw std::invalid_argument("setup needs a positive sample rate and block size");
  }
  // The plug-in must be inactive while its buses and processing setup change. Clearing is_setup
  // means that a throw further down leaves processing refused until a later setup succeeds.
  stop();
  is_setup = false;
  SetupResults results;

  const auto in_buses = buses(vst3::kAudio, vst3::kInput);
  const auto out_buses = buses(vst3::kAudio, vst3::kOutput);
  const bool chosen = !config.input_arrangements.empty() || !config.output_arrangements.empty();
  // Arrangements are sent when the caller chose some, or when proposing is enabled and there is an
  // audio bus. A direction left empty is filled with its current arrangements: choosing only an
  // output sends that output together with the inputs as they are.
  if (chosen || (config.propose_arrangements && (!in_buses.empty() || !out_buses.empty()))) {
    std::vector<vst3::SpeakerArrangement> ins = config.input_arrangements, outs = config.output_arrangements;
    if (ins.empty()) {
      for (const auto& b : in_buses) {
        ins.push_back(b.arrangement);
      }
    }
    if (outs.empty()) {
      for (const auto& b : out_buses) {
        outs.push_back(b.arrangement);
      }
    }
    // The answer is only reported. A plug-in that refuses keeps running with the arrangement it
    // settles on, which allocate reads afterwards.
    results.bus_arrangements = proc->setBusArrangements(ins.data(), static_cast<vst3::int32>(ins.size()), outs.data(),
                                                        static_cast<vst3::int32>(outs.size()));
  }

  const vst3::int32 size = config.precision == Precision::Float64 ? vst3::kSample64 : vst3::kSample32;
  const vst3::tresult can = proc->canProcessSampleSize(size);
  if (can != vst3::kResultTrue) {
    throw std::runtime_error(std::string("the plug-in cannot process ") + (size == vst3::kSample64 ? "64" : "32") +
                             "-bit samples (" + result_name(can) + ")");
  }

  vst3::ProcessSetup ps{config.process_mode, size, config.max_block, config.sample_rate};
  results.setup_processing = proc->setupProcessing(&ps);
  if (results.setup_processing != vst3::kResultOk) {
    throw std::runtime_error(failed("setupProcessing", results.setup_processing));
  }
  // Stored only once the plug-in has accepted the setup, and before allocate, which takes its
  // buffer length from here.
  cfg = config;

  for (const auto* list : {&in_buses, &out_buses}) {
    for (const auto& b : *list) {
      // Main buses are switched on in any case; others only when the config asks for it or the
      // plug-in flags them as active by default.
      const bool on =
          b.bus_type == vst3::kMain || config.activate_aux_buses || (b.flags & vst3::BusInfo::kDefaultActive) != 0;
      comp->activateBus(vst3::kAudio, b.direction, b.index, on ? 1 : 0);
    }
  }

  // Allocation asks for the buses again and does not use the lists above, because their channel
  // counts were read before the arrangements were proposed.
  allocate(inputs, vst3::kInput);
  allocate(outputs, vst3::kOutput);
  // Gives the first main bus, or bus 0 when none is marked main, or -1 when there are no buses.
  // For the types aux, main the result is 1.
  auto find_main = [](const std::vector<BusDescription>& list) -> vst3::int32 {
    if (list.empty()) {
      return -1;
    }
    for (const auto& b : list) {
      if (b.bus_type == vst3::kMain) {
        return b.index;
      }
    }
    return 0;
  };
  main_in = find_main(in_buses);
  main_out = find_main(out_buses);
  is_setup = true;

  // Activation comes before processing starts, and stop undoes them in reverse. Both answers are
  // only reported, and active is set whatever they are, so a later stop still makes its calls.
  results.set_active = comp->setActive(1);
  results.set_processing = proc->setProcessing(1);
  active = true;
  return results;
}

// Gives each channel a zeroed buffer of max_block samples in both widths. The second width lets
// callers fill either kind and lets process_mono convert when its sample type differs from the
// configured one.
void Plugin::allocate(std::vector<BusBuffers>& list, vst3::BusDirection dir)
{
  const auto described = buses(vst3::kAudio, dir);
  list.assign(described.size(), {});
  const auto frames = static_cast<std::size_t>(cfg.max_block);
  for (std::size_t i = 0; i < described.size(); ++i) {
    BusBuffers& b = list[i];
    b.channels = std::max(described[i].channels, 0);
    b.samples64.assign(static_cast<std::size_t>(b.channels), std::vector<double>(frames, 0.0));
    b.samples32.assign(static_cast<std::size_t>(b.channels), std::vector<float>(frames, 0.0f));
    // At least one entry, so a bus with no channels still passes a non-null pointer array.
    b.pointers64.assign(std::max<std::size_t>(b.samples64.size(), 1), nullptr);
    b.pointers32.assign(std::max<std::size_t>(b.samples32.size(), 1), nullptr);
    for (std::size_t c = 0; c < b.samples64.size(); ++c) {
      b.pointers64[c] = b.samples64[c].data();
      b.pointers32[c] = b.samples32[c].data();
    }
  }
  auto& abb = dir == vst3::kInput ? in_abb : out_abb;
  abb.assign(list.size(), vst3::AudioBusBuffers{});
}

void Plugin::stop()
{
  if (!active) {
    return;
  }
  proc->setProcessing(0);
  comp->setActive(0);
  active = false;
}

// Restarts after stop with the setup and buffers already in place. When already active it makes no
// calls and returns untouched results.
SetupResults Plugin::resume()
{
  if (!is_setup) {
    throw std::logic_error("setup() must come before resume()");
  }
  SetupResults results;
  if (active) {
    return results;
  }
  results.set_active = comp->setActive(1);
  results.set_processing = proc->setProcessing(1);
  active = true;
  return results;
}

// Guards the buffers, which hold max_block samples: with 512, counts from 0 to 512 pass and 513
// throws. Zero frames are allowed.
void Plugin::require_setup(vst3::int32 frames) const
{
  if (!is_setup) {
    throw std::logic_error("setup() must come before processing");
  }
  if (frames < 0 || frames > cfg.max_block) {
    throw std::invalid_argument("frame count " + std::to_string(frames) + " outside [0, " +
                                std::to_string(cfg.max_block) + "]");
  }
}

std::span<double> Plugin::input64(vst3::int32 bus, vst3::int32 channel)
{
  // Tells the next process_mono that these buffers may hold caller data that it has to silence.
  inputs_touched = true;
  // A negative index turns into a huge unsigned one, so at() throws for it as well. The span
  // covers max_block samples and is valid until the next setup reallocates the buffers.
  return inputs.at(static_cast<std::size_t>(bus)).samples64.at(static_cast<std::size_t>(channel));
}

std::span<float> Plugin::input32(vst3::int32 bus, vst3::int32 channel)
{
  inputs_touched = true;
  return inputs.at(static_cast<std::size_t>(bus)).samples32.at(static_cast<std::size_t>(channel));
}

std::span<double> Plugin::output64(vst3::int32 bus, vst3::int32 channel)
{
  return outputs.at(static_cast<std::size_t>(bus)).samples64.at(static_cast<std::size_t>(channel));
}

std::span<float> Plugin::output32(vst3::int32 bus, vst3::int32 channel)
{
  return outputs.at(static_cast<std::size_t>(bus)).samples32.at(static_cast<std::size_t>(channel));
}

// Builds the ProcessData for one block and returns a reference to the member, so the next prepare
// overwrites it. Pending edits become input changes here, and the outputs of the previous block
// are dropped.
vst3::ProcessData& Plugin::prepare(vst3::int32 frames)
{
  require_setup(frames);
  const bool wide = cfg.precision == Precision::Float64;
  auto fill = [wide](std::vector<BusBuffers>& list, std::vector<vst3::AudioBusBuffers>& abb) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      BusBuffers& b = list[i];
      // Points each channel back at its own buffer, because process_mono may have left the
      // caller's arrays in these slots during the last block.
      for (std::size_t c = 0; c < b.samples64.size(); ++c) {
        b.pointers64[c] = b.samples64[c].data();
        b.pointers32[c] = b.samples32[c].data();
      }
      abb[i].numChannels = b.channels;
      // No channel is declared silent, so the plug-in has to read the samples themselves.
      abb[i].silenceFlags = 0;
      if (wide) {
        abb[i].channelBuffers64 = b.pointers64.data();
      } else {
        abb[i].channelBuffers32 = b.pointers32.data();
      }
    }
  };
  fill(inputs, in_abb);
  fill(outputs, out_abb);

  {
    // The listener set by forward_edits appends to the same list, hence the lock. Edits land at
    // offset 0, where a later edit of the same parameter replaces an earlier one.
    std::lock_guard lock(edits_mutex);
    for (const auto& [id, value] : pending_edits) {
      in_changes->add(id, value, 0);
    }
    pending_edits.clear();
  }
  // Cleared at the start of a block and not in finish, so the caller can read what the plug-in
  // sent until the next block is prepared.
  out_changes->clear();
  out_events->clear();

  data = vst3::ProcessData{};
  data.processMode = cfg.process_mode;
  data.symbolicSampleSize = wide ? vst3::kSample64 : vst3::kSample32;
  data.numSamples = frames;
  data.numInputs = static_cast<vst3::int32>(in_abb.size());
  data.numOutputs = static_cast<vst3::int32>(out_abb.size());
  data.inputs = in_abb.empty() ? nullptr : in_abb.data();
  data.outputs = out_abb.empty() ? nullptr : out_abb.data();
  data.inputParameterChanges = in_changes.get();
  data.outputParameterChanges = out_changes.get();
  data.inputEvents = in_events.get();
  data.outputEvents = out_events.get();
  data.processContext = nullptr;
  return data;
}

// Drops the input changes once the plug-in has seen them, so that each is delivered in one block
// only. The result passes through unchanged.
vst3::tresult Plugin::finish(vst3::tresult result)
{
  in_changes->clear();
  return result;
}

// Works on the plug-in's own buffers: the caller fills them through input64 or input32, in the
// configured width, and reads the outputs afterwards.
vst3::tresult Plugin::process_block(vst3::int32 frames)
{
  vst3::ProcessData& d = prepare(frames);
  return finish(proc->process(&d));
}

void Plugin::zero_aux_inputs()
{
  // Every input channel but the main bus's first carries silence (side-chains included).
  if (!inputs_touched) {
    return;
  }
  // Clears both widths over their full length. The skipped channel is the one process_mono
  // supplies itself, and the flag spares later blocks this work until an input accessor is used
  // again.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (std::size_t c = 0; c < inputs[i].samples64.size(); ++c) {
      if (static_cast<vst3::int32>(i) == main_in && c == 0) {
        continue;
      }
      std::fill(inputs[i].samples64[c].begin(), inputs[i].samples64[c].end(), 0.0);
      std::fill(inputs[i].samples32[c].begin(), inputs[i].samples32[c].end(), 0.0f);
    }
  }
  inputs_touched = false;
}

// Sends one channel through the main buses; in and out must each hold frames samples. If Sample
// matches the configured precision, the caller's arrays are lent to the plug-in. Otherwise the
// samples pass through internal buffers: with float arrays and a Float64 setup, the input is
// widened to double, processed, and the output narrowed back to float.
template <typename Sample>
vst3::tresult Plugin::process_mono(const Sample* in, Sample* out, vst3::int32 frames)
{
  using Other = std::conditional_t<std::is_same_v<Sample, double>, float, double>;
  constexpr Precision native = std::is_same_v<Sample, double> ? Precision::Float64 : Precision::Float32;
  // Checked here as well as in prepare, because the lines before prepare already index buffers
  // that setup creates.
  require_setup(frames);
  zero_aux_inputs();
  const auto n = static_cast<std::size_t>(frames);
  const bool have_in = main_in >= 0 && inputs[static_cast<std::size_t>(main_in)].channels > 0;
  const bool have_out = main_out >= 0 && outputs[static_cast<std::size_t>(main_out)].channels > 0;
  vst3::ProcessData& d = prepare(frames);
  if (cfg.precision == native) {
    // Hand the caller's arrays to the plug-in directly; no copy.
    if (have_in) {
      // The buffer list takes non-const pointers even for inputs, hence the cast. This replaces
      // the pointer that prepare just set, so it has to come after that call.
      inputs[static_cast<std::size_t>(main_in)].pointers<Sample>()[0] = const_cast<Sample*>(in);
    }
    if (have_out) {
      outputs[static_cast<std::size_t>(main_out)].pointers<Sample>()[0] = out;
    }
    const vst3::tresult r = proc->process(&d);
    // Without a main output channel nothing writes to out, so it is filled with silence instead of
    // keeping its old contents.
    if (!have_out) {
      std::fill(out, out + n, Sample(0));
    }
    return finish(r);
  }
  // prepare left the slots on the internal buffers, so filling those is enough for the plug-in to
  // see the input.
  if (have_in) {
    std::transform(in, in + n, inputs[static_cast<std::size_t>(main_in)].samples<Other>()[0].begin(),
                   [](Sample x) { return static_cast<Other>(x); });
  }
  const vst3::tresult r = proc->process(&d);
  if (have_out) {
    const auto& processed = outputs[static_cast<std::size_t>(main_out)].samples<Other>()[0];
    std::transform(processed.begin(), processed.begin() + frames, out, [](Other x) { return static_cast<Sample>(x); });
  } else {
    std::fill(out, out + n, Sample(0));
  }
  return finish(r);
}

vst3::tresult Plugin::process(const double* in, double* out, vst3::int32 frames)
{
  return process_mono(in, out, frames);
}

vst3::tresult Plugin::process(const float* in, float* out, vst3::int32 frames) { return process_mono(in, out, frames); }

void Plugin::queue_change(vst3::ParamID id, double normalized, vst3::int32 sample_offset)
{
  if (!in_changes->add(id, normalized, sample_offset)) {
    throw std::runtime_error("parameter change list is full");
  }
}

// The two halves learn of the change by different routes: the processor from the change list at
// the next block, the controller at once. A full list throws before the controller is touched, so
// it does not show a value the processor will not get.
void Plugin::set_parameter(vst3::ParamID id, double normalized, vst3::int32 sample_offset)
{
  queue_change(id, normalized, sample_offset);
  if (ctrl) {
    ctrl->setParamNormalized(id, normalized);
  }
}

void Plugin::forward_edits(bool on)
{
  if (!on) {
    component_handler->set_listener(nullptr);
    return;
  }
  // Only performed edits carry a value for the processor; other calls are ignored. The value waits
  // in pending_edits until the next prepare, and the mutex keeps the two from using the list at
  // once.
  component_handler->set_listener([this](const HandlerCall& call) {
    if (call.kind != HandlerCall::Kind::PerformEdit) {
      return;
    }
    std::lock_guard lock(edits_mutex);
    pending_edits.emplace_back(call.id, call.value);
  });
}

void Plugin::require_controller() const
{
  if (!ctrl) {
    throw std::runtime_error("\"" + cls.name + "\" has no edit controller");
  }
}

vst3::int32 Plugin::parameter_count() const
{
  require_controller();
  return ctrl->getParameterCount();
}

ParameterDescription Plugin::parameter(vst3::int32 index) const
{
  require_controller();
  vst3::ParameterInfo info{};
  const vst3::tresult r = ctrl->getParameterInfo(index, &info);
  if (r != vst3::kResultOk) {
    throw std::runtime_error(failed(("getParameterInfo(" + std::to_string(index) + ")").c_str(), r));
  }
  ParameterDescription p;
  p.id = info.id;
  p.title = to_utf8(info.title, 128);
  p.short_title = to_utf8(info.shortTitle, 128);
  p.units = to_utf8(info.units, 128);
  p.step_count = info.stepCount;
  p.default_normalized = info.defaultNormalizedValue;
  p.unit_id = info.unitId;
  p.flags = info.flags;
  return p;
}

std::vector<ParameterDescription> Plugin::parameters() const
{
  std::vector<ParameterDescription> list;
  const vst3::int32 n = parameter_count();
  for (vst3::int32 i = 0; i < n; ++i) {
    list.push_back(parameter(i));
  }
  return list;
}

// Compares titles exactly and returns the first match when several parameters share one. Each call
// reads the whole parameter list from the controller again.
std::optional<ParameterDescription> Plugin::find_parameter(std::string_view title) const
{
  for (auto& p : parameters()) {
    if (p.title == title) {
      return p;
    }
  }
  return std::nullopt;
}

double Plugin::normalized(vst3::ParamID id) const
{
  require_controller();
  return ctrl->getParamNormalized(id);
}

// Changes the controller alone; nothing is queued for the processor, unlike in set_parameter.
vst3::tresult Plugin::set_normalized(vst3::ParamID id, double value)
{
  require_controller();
  return ctrl->setParamNormalized(id, value);
}

double Plugin::to_plain(vst3::ParamID id, double value) const
{
  require_controller();
  return ctrl->normalizedParamToPlain(id, value);
}

double Plugin::to_normalized(vst3::ParamID id, double plain) const
{
  require_controller();
  return ctrl->plainParamToNormalized(id, plain);
}

std::string Plugin::value_text(vst3::ParamID id, double value) const
{
  require_controller();
  vst3::String128 text{};
  const vst3::tresult r = ctrl->getParamStringByValue(id, value, text);
  if (r != vst3::kResultOk) {
    throw std::runtime_error(failed(("getParamStringByValue(" + std::to_string(id) + ")").c_str(), r));
  }
  return to_utf8(text, 128);
}

std::optional<double> Plugin::value_from_text(vst3::ParamID id, std::string_view text) const
{
  require_controller();
  // The interface wants a mutable, null-terminated UTF-16 string, so the text is converted into a
  // local copy. Text the plug-in cannot parse gives no value instead of throwing.
  std::u16string wide = to_utf16(text);
  double value = 0;
  if (ctrl->getParamValueByString(id, wide.data(), &value) != vst3::kResultOk) {
    return std::nullopt;
  }
  return value;
}

std::vector<std::uint8_t> Plugin::component_state() const
{
  return read_state([](void* self, vst3::IBStream* s) { return static_cast<vst3::IComponent*>(self)->getState(s); },
                    comp.get(), "IComponent::getState");
}

std::vector<std::uint8_t> Plugin::controller_state() const
{
  require_controller();
  return read_state(
      [](void* self, vst3::IBStream* s) { return static_cast<vst3::IEditController*>(self)->getState(s); }, ctrl.get(),
      "IEditController::getState");
}

// The component takes the state first. If it refuses, the throw comes before the controller is
// touched, so the controller does not move to a state the component rejected.
void Plugin::set_component_state(const std::vector<std::uint8_t>& bytes)
{
  auto stream = make_ref<MemoryStream>(bytes);
  vst3::tresult r = comp->setState(stream.get());
  if (r != vst3::kResultOk) {
    throw std::runtime_error(failed("IComponent::setState", r));
  }
  if (ctrl) {
    // A second stream starts at the beginning; the component has already read through the first.
    auto again = make_ref<MemoryStream>(bytes);
    r = ctrl->setComponentState(again.get());
    if (r != vst3::kResultOk) {
      throw std::runtime_error(failed("IEditController::setComponentState", r));
    }
  }
}

void Plugin::set_controller_state(const std::vector<std::uint8_t>& bytes)
{
  require_controller();
  auto stream = make_ref<MemoryStream>(bytes);
  const vst3::tresult r = ctrl->setState(stream.get());
  if (r != vst3::kResultOk) {
    throw std::runtime_error(failed("IEditController::setState", r));
  }
}

// A component that cannot give its state makes the save throw, while a controller that cannot
// leaves its part empty, which load_project takes as nothing to restore.
ProjectState Plugin::save_project() const
{
  ProjectState s;
  s.component = component_state();
  if (ctrl) {
    // A controller without state of its own (kNotImplemented and the like) saves nothing,
    // as a DAW then writes no controller chunk.
    auto stream = make_ref<MemoryStream>();
    if (ctrl->getState(stream.get()) == vst3::kResultOk) {
      s.controller = stream->bytes();
    }
  }
  return s;
}

void Plugin::load_project(const ProjectState& state)
{
  // Component state goes first because it also resets the controller's view of the parameters; the
  // controller's own state is then applied on top. In the opposite order the first step could
  // overwrite what the second restored.
  set_component_state(state.component);
  if (ctrl && !state.controller.empty()) {
    set_controller_state(state.controller);
  }
}

}  // namespace Vexa::hosting
