// FakeDelay: a tiny VST3 module for the renderer's latency handling. One mono effect
// class without a controller: out[i] = in[i - kDelay] (zeros before the start), and it
// reports kDelay frames of latency, so a latency-compensated render equals its input.

#include "hosting/ref_counted.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/factory.h"

#include <cstring>
#include <vector>

namespace vst3 = Vexa::vst3;
using Vexa::hosting::RefCounted;

namespace {

// Both the length of the delay line and the latency reported to the host. The two must stay equal,
// or a compensated render would be shifted against its input.
constexpr vst3::uint32 kDelay = 100;
constexpr vst3::TUID kCid = vst3::make_tuid(0x46616B65, 0x44656C61, 0x79000000, 0x00000001);

// The audio state is a ring buffer, line, and its position, at; process() advances them and
// setActive() clears the line. Reference counting is left to RefCounted, as this class defines
// none itself.
class Delay final : public RefCounted<vst3::IComponent, vst3::IAudioProcessor>
{
public:
  vst3::tresult ABI_CALL initialize(vst3::FUnknown*) override { return vst3::kResultOk; }
  vst3::tresult ABI_CALL terminate() override { return vst3::kResultOk; }
  vst3::tresult ABI_CALL getControllerClassId(char*) override { return vst3::kResultFalse; }
  vst3::tresult ABI_CALL setIoMode(vst3::IoMode) override { return vst3::kResultOk; }
  // One audio bus in each direction and no event bus; the direction makes no difference.
  vst3::int32 ABI_CALL getBusCount(vst3::MediaType type, vst3::BusDirection) override
  {
    return type == vst3::kAudio ? 1 : 0;
  }
  vst3::tresult ABI_CALL getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                    vst3::BusInfo* bus) override
  {
    if (type != vst3::kAudio || index != 0 || bus == nullptr) {
      return vst3::kInvalidArgument;
    }
    *bus = {};
    bus->mediaType = vst3::kAudio;
    bus->direction = dir;
    bus->channelCount = 1;
    // The structure was zeroed above, so setting one character leaves the terminated name "M".
    bus->name[0] = u'M';
    bus->busType = vst3::kMain;
    bus->flags = vst3::BusInfo::kDefaultActive;
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL getRoutingInfo(vst3::RoutingInfo*, vst3::RoutingInfo*) override
  {
    return vst3::kNotImplemented;
  }
  vst3::tresult ABI_CALL activateBus(vst3::MediaType, vst3::BusDirection, vst3::int32, vst3::TBool) override
  {
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL setActive(vst3::TBool) override
  {
    // Runs on activation and deactivation alike, so no sound from an earlier run comes through.
    // The position at may stay where it is: with every slot zero, the next kDelay outputs are zero
    // from any starting point.
    line.assign(kDelay, 0.0);
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL setState(vst3::IBStream*) override { return vst3::kResultOk; }
  vst3::tresult ABI_CALL getState(vst3::IBStream*) override { return vst3::kResultOk; }

  vst3::tresult ABI_CALL setBusArrangements(vst3::SpeakerArrangement*, vst3::int32, vst3::SpeakerArrangement*,
                                            vst3::int32) override
  {
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL getBusArrangement(vst3::BusDirection, vst3::int32 index,
                                           vst3::SpeakerArrangement* arr) override
  {
    if (index != 0 || arr == nullptr) {
      return vst3::kInvalidArgument;
    }
    *arr = vst3::SpeakerArr::kMono;
    return vst3::kResultOk;
  }
  // process() handles both widths: 64-bit buffers for kSample64, 32-bit buffers otherwise.
  vst3::tresult ABI_CALL canProcessSampleSize(vst3::int32) override { return vst3::kResultTrue; }
  vst3::uint32 ABI_CALL getLatencySamples() override { return kDelay; }
  vst3::tresult ABI_CALL setupProcessing(vst3::ProcessSetup*) override { return vst3::kResultOk; }
  vst3::tresult ABI_CALL setProcessing(vst3::TBool) override { return vst3::kResultOk; }
  vst3::uint32 ABI_CALL getTailSamples() override { return 0; }

  vst3::tresult ABI_CALL process(vst3::ProcessData* data) override
  {
    // Without frames or buses there are no buffers to touch, so the call succeeds and leaves the
    // delay line as it was.
    if (data->numSamples <= 0 || data->numInputs < 1 || data->numOutputs < 1) {
      return vst3::kResultOk;
    }
    const bool wide = data->symbolicSampleSize == vst3::kSample64;
    for (vst3::int32 i = 0; i < data->numSamples; ++i) {
      // The input is read before the output of the same frame is written, so input and output may
      // share one buffer.
      const double x = wide ? data->inputs[0].channelBuffers64[0][i] : data->inputs[0].channelBuffers32[0][i];
      // The slot is read before it is overwritten, and so yields the sample stored kDelay frames
      // ago. From position 0, frame 0 goes into slot 0; at runs up to 99 and wraps to 0, and frame
      // 100 reads it back.
      const double y = line[at];
      line[at] = x;
      // The position outlives the call, so the delay is the same however the host cuts the signal
      // into blocks.
      at = (at + 1) % kDelay;
      if (wide) {
        data->outputs[0].channelBuffers64[0][i] = y;
      } else {
        data->outputs[0].channelBuffers32[0][i] = static_cast<float>(y);
      }
    }
    return vst3::kResultOk;
  }

private:
  // Filled at construction too, so that process() finds valid slots even before the first
  // setActive(). The size must remain kDelay, which at wraps on.
  std::vector<double> line = std::vector<double>(kDelay, 0.0);
  std::size_t at = 0;
};

class Factory final : public RefCounted<vst3::IPluginFactory>
{
public:
  vst3::tresult ABI_CALL getFactoryInfo(vst3::PFactoryInfo* info) override
  {
    *info = {};
    std::strcpy(info->vendor, "Test Vendor");
    return vst3::kResultOk;
  }
  vst3::int32 ABI_CALL countClasses() override { return 1; }
  vst3::tresult ABI_CALL getClassInfo(vst3::int32 index, vst3::PClassInfo* info) override
  {
    if (index != 0) {
      return vst3::kInvalidArgument;
    }
    *info = {};
    info->cid = kCid;
    info->cardinality = vst3::PClassInfo::kManyInstances;
    std::strcpy(info->category, vst3::kVstAudioEffectClass);
    std::strcpy(info->name, "FakeDelay");
    return vst3::kResultOk;
  }
  // Clears *obj first, so a refused class ID leaves the caller with a null pointer.
  vst3::tresult ABI_CALL createInstance(const char* cid, const char* id, void** obj) override
  {
    *obj = nullptr;
    if (!vst3::uid_equal(cid, kCid)) {
      return vst3::kNoInterface;
    }
    // queryInterface gives the caller a reference of its own, and release() then drops the one
    // held here since construction. If the interface is unknown, that release destroys the object
    // and nothing leaks. The cast picks one of the two interface bases to call through.
    auto* made = new Delay;
    const vst3::tresult r = static_cast<vst3::IComponent*>(made)->queryInterface(id, obj);
    static_cast<vst3::IComponent*>(made)->release();
    return r;
  }
};

}  // namespace

// The host looks these functions up by name: extern "C" keeps the names unmangled, and default
// visibility exports them even where the build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT bool ModuleEntry(void*) { return true; }

FAKE_EXPORT bool ModuleExit() { return true; }

// Each call makes a new factory, and its reference passes to the caller, who has to release it.
FAKE_EXPORT vst3::IPluginFactory* GetPluginFactory() { return new Factory; }
