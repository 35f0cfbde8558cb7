// FakeGain: a tiny VST3 module that tests load through our host to check the host's
// side of the contract (call order, buses, sample-accurate parameter points, both sample
// sizes, state, messages). Every call the host makes is reported, as one short line, to
// a log callback the test installs with fake_set_log.
//
// Processor "FakeGain": main mono input, auxiliary mono input, main mono output.
//   out[i] = in[i] * 2 * gain(i) + aux[i], where gain(i) is the last point of parameter 0
//   at or before frame i (the previous value before the first point).
// Controller "FakeGain Controller" (separate class): parameter 0 "Gain", plain = 2 * norm.

#include "hosting/ref_counted.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/factory.h"
#include "vst3/stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vst3 = Vexa::vst3;
using Vexa::hosting::Ptr;
using Vexa::hosting::RefCounted;

namespace {

// One sink serves all objects of the loaded module; while it is null, nothing is reported.
void (*log_sink)(const char*) = nullptr;

void note(const std::string& line)
{
  // The pointer passed on is valid only during the call, so a sink that keeps lines must copy
  // them.
  if (log_sink) {
    log_sink(line.c_str());
  }
}

// The two ids must differ, because the factory picks the class to create by comparing them.
constexpr vst3::TUID kProcessorCid = vst3::make_tuid(0x46616B65, 0x4761696E, 0x50726F63, 0x00000001);
constexpr vst3::TUID kControllerCid = vst3::make_tuid(0x46616B65, 0x4761696E, 0x43747263, 0x00000002);

// Widens character by character, which suits plain ASCII. At most 127 characters and a terminator
// are written, so dst needs room for 128.
void put16(vst3::char16* dst, const char* src)
{
  std::size_t i = 0;
  for (; src[i] != '\0' && i < 127; ++i) {
    dst[i] = static_cast<vst3::char16>(src[i]);
  }
  dst[i] = 0;
}

// Reads the eight raw bytes that the processor's getState writes. They are collected in a local
// buffer first, so a failed read leaves *value as it was.
vst3::tresult read_double(vst3::IBStream* s, double* value)
{
  if (s == nullptr) {
    return vst3::kInvalidArgument;
  }
  unsigned char bytes[8];
  vst3::int32 got = 0, n = 0;
  while (got < 8) {  // tolerate short reads
    // A read that delivers nothing counts as failure too; otherwise the loop would not end at the
    // end of the stream.
    if (s->read(bytes + got, 8 - got, &n) != vst3::kResultOk || n <= 0) {
      return vst3::kResultFalse;
    }
    got += n;
  }
  std::memcpy(value, bytes, 8);
  return vst3::kResultOk;
}

// The audio half of the fake plug-in. One object answers for three interfaces, and its one piece
// of saved state is the normalised gain, which comes from setState or from parameter points in
// process and carries over from block to block.
class Processor final : public RefCounted<vst3::IComponent, vst3::IAudioProcessor, vst3::IConnectionPoint>
{
public:
  // Logged when the last reference goes, so a test can see whether the host released everything it
  // took.
  ~Processor() override { note("comp.destroy"); }

  vst3::tresult ABI_CALL initialize(vst3::FUnknown* context) override
  {
    note("comp.initialize");
    // A second initialize without terminate in between is refused, and the first host stays in
    // use.
    if (host) {
      return vst3::kResultFalse;
    }
    // The context has to offer IHostApplication; without it initialization fails.
    host = Vexa::hosting::query<vst3::IHostApplication>(context);
    return host ? vst3::kResultOk : vst3::kInvalidArgument;
  }
  vst3::tresult ABI_CALL terminate() override
  {
    note("comp.terminate");
    // Gives the host reference back and makes a later initialize possible again.
    host.reset();
    return vst3::kResultOk;
  }

  vst3::tresult ABI_CALL getControllerClassId(char* cid) override
  {
    // Sixteen raw bytes, not a string. With this id the host can create the matching controller
    // from the same factory.
    std::memcpy(cid, kControllerCid.bytes, 16);
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL setIoMode(vst3::IoMode) override { return vst3::kNotImplemented; }
  vst3::int32 ABI_CALL getBusCount(vst3::MediaType type, vst3::BusDirection dir) override
  {
    if (type != vst3::kAudio) {
      return 0;
    }
    // Inputs are the main bus and the side bus; the output is a single bus.
    return dir == vst3::kInput ? 2 : 1;
  }
  vst3::tresult ABI_CALL getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                    vst3::BusInfo* bus) override
  {
    // The index is checked against getBusCount, so both methods agree on which buses exist.
    if (bus == nullptr || type != vst3::kAudio || index < 0 || index >= getBusCount(type, dir)) {
      return vst3::kInvalidArgument;
    }
    *bus = {};
    bus->mediaType = vst3::kAudio;
    bus->direction = dir;
    bus->channelCount = 1;
    bus->busType = index == 0 ? vst3::kMain : vst3::kAux;
    // The side bus is not marked as active by default, so a host that wants it has to switch it on
    // through activateBus.
    bus->flags = index == 0 ? vst3::uint32{vst3::BusInfo::kDefaultActive} : 0u;
    put16(bus->name, index == 0 ? (dir == vst3::kInput ? "In" : "Out") : "Side");
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL getRoutingInfo(vst3::RoutingInfo*, vst3::RoutingInfo*) override
  {
    return vst3::kNotImplemented;
  }
  vst3::tresult ABI_CALL activateBus(vst3::MediaType, vst3::BusDirection dir, vst3::int32 index,
                                     vst3::TBool state) override
  {
    // The request is logged and accepted for whatever index is given; process does not look at it.
    note("activateBus " + std::string(dir == vst3::kInput ? "in " : "out ") + std::to_string(index) + " " +
         std::to_string(state));
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL setActive(vst3::TBool state) override
  {
    note("setActive " + std::to_string(state));
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL setState(vst3::IBStream* state) override
  {
    note("comp.setState");
    // The state is just the gain as a double. The controller reads the same format in
    // setComponentState.
    return read_double(state, &gain);
  }
  vst3::tresult ABI_CALL getState(vst3::IBStream* state) override
  {
    note("comp.getState");
    return state->write(&gain, 8, nullptr);
  }

  vst3::tresult ABI_CALL setBusArrangements(vst3::SpeakerArrangement* ins, vst3::int32 nIns,
                                            vst3::SpeakerArrangement* outs, vst3::int32 nOuts) override
  {
    std::string line = "setBusArrangements";
    // Inputs come first, then outputs, in bus order, so the logged line shows which arrangement
    // the host gave to which bus.
    for (vst3::int32 i = 0; i < nIns; ++i) {
      line += " in" + std::to_string(ins[i]);
    }
    for (vst3::int32 i = 0; i < nOuts; ++i) {
      line += " out" + std::to_string(outs[i]);
    }
    note(line);
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL getBusArrangement(vst3::BusDirection, vst3::int32, vst3::SpeakerArrangement* arr) override
  {
    *arr = vst3::SpeakerArr::kMono;
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL canProcessSampleSize(vst3::int32 size) override
  {
    return size == vst3::kSample32 || size == vst3::kSample64 ? vst3::kResultTrue : vst3::kResultFalse;
  }
  vst3::uint32 ABI_CALL getLatencySamples() override { return 0; }
  vst3::tresult ABI_CALL setupProcessing(vst3::ProcessSetup* setup) override
  {
    // Sample size first, then the largest block length.
    note("setupProcessing " + std::to_string(setup->symbolicSampleSize) + " " +
         std::to_string(setup->maxSamplesPerBlock));
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL setProcessing(vst3::TBool state) override
  {
    note("setProcessing " + std::to_string(state));
    return vst3::kNotImplemented;  // as some plug-ins answer; hosts must not mind
  }
  vst3::tresult ABI_CALL process(vst3::ProcessData* data) override
  {
    // Collect the points of parameter 0 (the host's queue), then run the audio.
    vst3::IParamValueQueue* queue = nullptr;
    if (data->inputParameterChanges != nullptr) {
      for (vst3::int32 i = 0; i < data->inputParameterChanges->getParameterCount(); ++i) {
        vst3::IParamValueQueue* q = data->inputParameterChanges->getParameterData(i);
        // Should several queues carry id 0, the last one wins; with none, queue stays null and the
        // gain does not change.
        if (q != nullptr && q->getParameterId() == 0) {
          queue = q;
        }
      }
    }
    // A block without samples or without the expected buses just delivers parameters: the gain
    // takes its final value and no buffer is touched.
    if (data->numSamples == 0 || data->numInputs < 2 || data->numOutputs < 1) {
      apply_all(queue);
      return vst3::kResultOk;
    }
    // The buffer type follows the block's own sample size field, and channel 0 is enough because
    // the buses are mono.
    if (data->symbolicSampleSize == vst3::kSample64) {
      run(data, data->inputs[0].channelBuffers64[0], data->inputs[1].channelBuffers64[0],
          data->outputs[0].channelBuffers64[0], queue);
    } else {
      run(data, data->inputs[0].channelBuffers32[0], data->inputs[1].channelBuffers32[0],
          data->outputs[0].channelBuffers32[0], queue);
    }
    if (data->outputParameterChanges != nullptr) {
      // Sends the gain back to the host under parameter id 1. This comes after run, so the value
      // is the one valid at the end of the block, although its point sits at offset 0.
      const vst3::ParamID level = 1;
      vst3::int32 index = 0;
      // The host may answer with null, in which case nothing is reported.
      if (auto* out = data->outputParameterChanges->addParameterData(&level, &index)) {
        out->addPoint(0, gain, &index);
      }
    }
    return vst3::kResultOk;
  }
  vst3::uint32 ABI_CALL getTailSamples() override { return 0; }

  vst3::tresult ABI_CALL connect(vst3::IConnectionPoint* other) override
  {
    note("comp.connect");
    return other ? vst3::kResultOk : vst3::kInvalidArgument;
  }
  vst3::tresult ABI_CALL disconnect(vst3::IConnectionPoint*) override
  {
    note("comp.disconnect");
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL notify(vst3::IMessage* message) override
  {
    // During connection the controller sends a message named "hello", which then shows up here as
    // "comp.notify hello".
    note(std::string("comp.notify ") + (message ? message->getMessageID() : "null"));
    return vst3::kResultOk;
  }

private:
  // Jumps to the queue's last point, whatever its offset; with no queue or no points the gain
  // stays.
  void apply_all(vst3::IParamValueQueue* queue)
  {
    vst3::int32 offset = 0;
    if (queue != nullptr && queue->getPointCount() > 0) {
      queue->getPoint(queue->getPointCount() - 1, &offset, &gain);
    }
  }

  // Applies the gain as steps, without ramps. Starting at gain 0.5 with one point of 1.0 at offset
  // 2, an input of 1, 1, 1, 1 and a silent side input give 1, 1, 2, 2. The points have to be in
  // order of offset.
  template <typename Sample>
  void run(vst3::ProcessData* data, const Sample* in, const Sample* aux, Sample* out, vst3::IParamValueQueue* queue)
  {
    vst3::int32 next = 0;
    const vst3::int32 points = queue ? queue->getPointCount() : 0;
    vst3::int32 offset = 0;
    // value and offset hold the next point not yet applied; gain remains the current value until
    // frame offset is reached.
    double value = gain;
    if (next < points) {
      queue->getPoint(next, &offset, &value);
    }
    for (vst3::int32 i = 0; i < data->numSamples; ++i) {
      // A loop rather than a single test, because several points may fall on one frame; the last
      // of them counts.
      while (next < points && offset <= i) {
        gain = value;
        if (++next < points) {
          queue->getPoint(next, &offset, &value);
        }
      }
      // The gain is a double, so 32-bit samples are also mixed in double and narrowed once. Both
      // inputs are read before the output is written, so out may be the same buffer as one of
      // them.
      out[i] = static_cast<Sample>(in[i] * 2 * gain + aux[i]);
    }
    // Points at or beyond the block's end were not reached above; this lets them take effect for
    // the next block.
    apply_all(queue);
  }

  Ptr<vst3::IHostApplication> host;
  double gain = 0.5;  // normalised
};

// The parameter half, a separate object with its own copy of the gain. It learns the processor's
// value only through the host, by setComponentState or setParamNormalized, and reports edits
// through the handler.
class Controller final : public RefCounted<vst3::IEditController, vst3::IConnectionPoint>
{
public:
  ~Controller() override { note("ctrl.destroy"); }

  vst3::tresult ABI_CALL initialize(vst3::FUnknown* context) override
  {
    note("ctrl.initialize");
    host = Vexa::hosting::query<vst3::IHostApplication>(context);
    return host ? vst3::kResultOk : vst3::kInvalidArgument;
  }
  vst3::tresult ABI_CALL terminate() override
  {
    note("ctrl.terminate");
    // Both references to host objects are dropped here, so the controller does not keep them alive
    // until its destruction.
    handler.reset();
    host.reset();
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL setComponentState(vst3::IBStream* state) override
  {
    note("ctrl.setComponentState");
    return read_double(state, &gain);
  }
  vst3::tresult ABI_CALL setState(vst3::IBStream* state) override
  {
    note("ctrl.setState");
    char c = 0;
    vst3::int32 n = 0;
    // The controller's own state is the single byte 'C' written by getState. An empty stream or
    // another first byte is refused.
    return state->read(&c, 1, &n) == vst3::kResultOk && n == 1 && c == 'C' ? vst3::kResultOk : vst3::kResultFalse;
  }
  vst3::tresult ABI_CALL getState(vst3::IBStream* state) override
  {
    note("ctrl.getState");
    char c = 'C';
    return state->write(&c, 1, nullptr);
  }
  vst3::int32 ABI_CALL getParameterCount() override { return 1; }
  vst3::tresult ABI_CALL getParameterInfo(vst3::int32 index, vst3::ParameterInfo* info) override
  {
    if (index != 0 || info == nullptr) {
      return vst3::kInvalidArgument;
    }
    *info = {};
    info->id = 0;
    put16(info->title, "Gain");
    put16(info->shortTitle, "Gain");
    put16(info->units, "x");
    // Normalised 0.5 is plain 1, which leaves the signal's level unchanged, and it equals the
    // initial gain of both objects.
    info->defaultNormalizedValue = 0.5;
    info->flags = vst3::ParameterInfo::kCanAutomate;
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL getParamStringByValue(vst3::ParamID id, vst3::ParamValue value, vst3::char16* text) override
  {
    if (id != 0) {
      return vst3::kInvalidArgument;
    }
    char buf[32];
    // A normalised 0.5 reads "1.000".
    std::snprintf(buf, sizeof buf, "%.3f", 2 * value);
    put16(text, buf);
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL getParamValueByString(vst3::ParamID id, vst3::char16* text, vst3::ParamValue* value) override
  {
    if (id != 0) {
      return vst3::kInvalidArgument;
    }
    char buf[64] = {};
    // At most 63 characters are taken into the zeroed buffer, so the text handed to strtod is
    // terminated.
    for (int i = 0; i < 63 && text[i] != 0; ++i) {
      buf[i] = static_cast<char>(text[i]);
    }
    char* end = nullptr;
    const double plain = std::strtod(buf, &end);
    // strtod leaves end at the start when it finds no number. Text after a number is tolerated:
    // "1.5x" gives 1.5, stored as 0.75.
    if (end == buf) {
      return vst3::kResultFalse;
    }
    *value = plain / 2;
    return vst3::kResultOk;
  }
  vst3::ParamValue ABI_CALL normalizedParamToPlain(vst3::ParamID, vst3::ParamValue v) override { return 2 * v; }
  vst3::ParamValue ABI_CALL plainParamToNormalized(vst3::ParamID, vst3::ParamValue p) override { return p / 2; }
  // Unknown ids read as 0, since this call has no way to return an error.
  vst3::ParamValue ABI_CALL getParamNormalized(vst3::ParamID id) override { return id == 0 ? gain : 0; }
  vst3::tresult ABI_CALL setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override
  {
    if (id != 0) {
      return vst3::kInvalidArgument;
    }
    gain = value;
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL setComponentHandler(vst3::IComponentHandler* h) override
  {
    note("ctrl.setComponentHandler");
    handler = Ptr<vst3::IComponentHandler>::share(h);
    if (handler) {  // report an edit at once, as an editor would
      // The host is called back while it is still inside setComponentHandler, so its handler must
      // be ready by then. The value sent is the current gain, so a component state set earlier
      // shows up here.
      handler->beginEdit(0);
      handler->performEdit(0, gain);
      handler->endEdit(0);
    }
    return vst3::kResultOk;
  }
  vst3::IPlugView* ABI_CALL createView(vst3::FIDString) override { return nullptr; }

  vst3::tresult ABI_CALL connect(vst3::IConnectionPoint* other) override
  {
    note("ctrl.connect");
    // The message comes from the host application, so connect works only between initialize and
    // terminate.
    if (other == nullptr || !host) {
      return vst3::kInvalidArgument;
    }
    void* obj = nullptr;
    // If the host cannot create a message, the greeting is skipped and connect still succeeds.
    if (host->createInstance(vst3::IMessage::iid, vst3::IMessage::iid, &obj) == vst3::kResultOk) {
      // The new message comes with a reference that belongs to the caller, hence adopt; the
      // handler above is merely lent, hence share.
      auto message = Ptr<vst3::IMessage>::adopt(static_cast<vst3::IMessage*>(obj));
      message->setMessageID("hello");
      // Sent from within connect, so the other side is notified before the host's call returns.
      other->notify(message.get());
    }
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL disconnect(vst3::IConnectionPoint*) override
  {
    note("ctrl.disconnect");
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL notify(vst3::IMessage*) override { return vst3::kResultOk; }

private:
  Ptr<vst3::IHostApplication> host;
  Ptr<vst3::IComponentHandler> handler;
  double gain = 0.5;
};

// Describes and creates the two classes, with index 0 for the processor and 1 for the controller.
// The factory keeps no record of the objects it makes.
class Factory final : public RefCounted<vst3::IPluginFactory3>
{
public:
  ~Factory() override { note("factory.destroy"); }

  vst3::tresult ABI_CALL queryInterface(const char* id, void** obj) override
  {
    // The one object answers all three factory versions.
    if (vst3::uid_equal(id, vst3::IPluginFactory::iid) || vst3::uid_equal(id, vst3::IPluginFactory2::iid)) {
      *obj = static_cast<vst3::IPluginFactory3*>(this);
      // The pointer handed out counts as a new reference, which the caller has to release.
      addRef();
      return vst3::kResultOk;
    }
    return RefCounted::queryInterface(id, obj);
  }
  vst3::tresult ABI_CALL getFactoryInfo(vst3::PFactoryInfo* info) override
  {
    *info = {};
    std::strcpy(info->vendor, "Test Vendor");
    info->flags = vst3::PFactoryInfo::kUnicode;
    return vst3::kResultOk;
  }
  vst3::int32 ABI_CALL countClasses() override { return 2; }
  vst3::tresult ABI_CALL getClassInfo(vst3::int32 index, vst3::PClassInfo* info) override
  {
    if (index < 0 || index > 1) {
      return vst3::kInvalidArgument;
    }
    *info = {};
    info->cid = index == 0 ? kProcessorCid : kControllerCid;
    info->cardinality = vst3::PClassInfo::kManyInstances;
    std::strcpy(info->category, index == 0 ? vst3::kVstAudioEffectClass : vst3::kVstComponentControllerClass);
    std::strcpy(info->name, index == 0 ? "FakeGain" : "FakeGain Controller");
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL createInstance(const char* cid, const char* id, void** obj) override
  {
    *obj = nullptr;
    vst3::FUnknown* made = nullptr;
    if (vst3::uid_equal(cid, kProcessorCid)) {
      // Processor inherits FUnknown along several paths, so the cast names one of them; a direct
      // conversion would be ambiguous.
      made = static_cast<vst3::IComponent*>(new Processor);
    } else if (vst3::uid_equal(cid, kControllerCid)) {
      made = static_cast<vst3::IEditController*>(new Controller);
    } else {
      return vst3::kNoInterface;
    }
    const vst3::tresult r = made->queryInterface(id, obj);
    // Drops the reference held since creation. After a successful query the caller's reference
    // keeps the object alive; after a failed one the object is destroyed here, and its destroy
    // line is logged.
    made->release();
    return r;
  }
  vst3::tresult ABI_CALL getClassInfo2(vst3::int32 index, vst3::PClassInfo2* info) override
  {
    vst3::PClassInfo base{};
    if (getClassInfo(index, &base) != vst3::kResultOk) {
      return vst3::kInvalidArgument;
    }
    *info = {};
    // PClassInfo2 begins with the same fields as PClassInfo, so they can be copied as a block; the
    // assignment above has cleared the rest.
    std::memcpy(info, &base, sizeof base);
    info->classFlags = vst3::kDistributable;
    std::strcpy(info->subCategories, "Fx|Tools");
    std::strcpy(info->version, "0.1.0");
    std::strcpy(info->sdkVersion, "VST 3.6.0");
    return vst3::kResultOk;
  }
  // A host that asks for the Unicode form first has to fall back on getClassInfo2 or getClassInfo.
  vst3::tresult ABI_CALL getClassInfoUnicode(vst3::int32, vst3::PClassInfoW*) override { return vst3::kNotImplemented; }
  vst3::tresult ABI_CALL setHostContext(vst3::FUnknown* context) override
  {
    note(context ? "factory.setHostContext" : "factory.setHostContext null");
    return vst3::kResultOk;
  }
};

}  // namespace

// C linkage keeps the names unmangled and default visibility keeps them exported, so the host can
// look them up by name in the loaded library.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// To be called before ModuleEntry if the test wants to see that call too; null switches logging
// off.
FAKE_EXPORT void fake_set_log(void (*sink)(const char*)) { log_sink = sink; }

FAKE_EXPORT bool ModuleEntry(void* handle)
{
  // The handle is not used, but the log shows whether the host passed one.
  note(handle ? "ModuleEntry" : "ModuleEntry null");
  return true;
}

FAKE_EXPORT bool ModuleExit()
{
  note("ModuleExit");
  return true;
}

FAKE_EXPORT vst3::IPluginFactory* GetPluginFactory()
{
  note("GetPluginFactory");
  // Each call makes a new factory whose first reference belongs to the caller; releasing it brings
  // "factory.destroy" into the log.
  return new Factory;
}
