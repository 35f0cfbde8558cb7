// The component's bus calls and the audio processor of PluginInstance.

#include "framework/vst3/abi_guard.h"
#include "framework/vst3/instance.h"
#include "framework/vst3/vst3_convert.h"

namespace Vexa {

// ---- IComponent

vst3::tresult PluginInstance::getControllerClassId(char* /*cid*/)
{
  return vst3::kNotImplemented;  // the controller is this object
}

// The mode is not looked at, so a host asking for any mode gets the same refusal.
vst3::tresult PluginInstance::setIoMode(vst3::IoMode /*mode*/) { return vst3::kNotImplemented; }

vst3::int32 PluginInstance::getBusCount(vst3::MediaType type, vst3::BusDirection dir)
{
  // The return type is a count with no room for an error code, so this goes through GuardedValue
  // with a plain 0 instead of Guarded.
  return GuardedValue<vst3::int32>(0, [&] { return plug->GetBusCount(type, dir); });
}

vst3::tresult PluginInstance::getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                         vst3::BusInfo* bus)
{
  return Guarded([&] {
    if (bus == nullptr) {
      return vst3::kInvalidArgument;
    }
    // The plug-in fills a local record first; the host's struct is written only after an Ok, so a
    // refused index leaves it as it was.
    HostBusInfo info;
    const HostResult result = plug->GetBusInfo(type, dir, index, info);
    if (result != HostResult::Ok) {
      return ToResult(result);
    }
    ToAbi(info, *bus);
    return vst3::kResultOk;
  });
}

vst3::tresult PluginInstance::getRoutingInfo(vst3::RoutingInfo* /*in*/, vst3::RoutingInfo* /*out*/)
{
  // Neither record is read or written.
  return vst3::kNotImplemented;
}

vst3::tresult PluginInstance::activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                          vst3::TBool state)
{
  // TBool is an integer, so any nonzero value counts as on: 2 activates the bus just as 1 does.
  return Guarded([&] { return ToResult(plug->ActivateBus(type, dir, index, state != 0)); });
}

vst3::tresult PluginInstance::setActive(vst3::TBool state)
{
  return Guarded([&] { return ToResult(plug->SetActive(state != 0)); });
}

// ---- IAudioProcessor

vst3::tresult PluginInstance::setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                                 vst3::SpeakerArrangement* outputs, vst3::int32 numOuts)
{
  return Guarded([&] { return ToResult(plug->SetBusArrangements(inputs, numIns, outputs, numOuts)); });
}

vst3::tresult PluginInstance::getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                                vst3::SpeakerArrangement* arr)
{
  return Guarded([&] {
    if (arr == nullptr) {
      return vst3::kInvalidArgument;
    }
    // As in getBusInfo, the answer lands in a local first and reaches `*arr` only on Ok.
    std::uint64_t arrangement = 0;
    const HostResult result = plug->GetBusArrangement(dir, index, arrangement);
    if (result == HostResult::Ok) {
      *arr = arrangement;
    }
    return ToResult(result);
  });
}

vst3::tresult PluginInstance::canProcessSampleSize(vst3::int32 symbolicSampleSize)
{
  // The plug-in answers with a bool, so an unsupported size comes back as kResultFalse, a plain no
  // and not an error.
  return Guarded(
      [&] { return plug->CanProcessSampleSize(symbolicSampleSize) ? vst3::kResultTrue : vst3::kResultFalse; });
}

vst3::uint32 PluginInstance::getLatencySamples()
{
  return GuardedValue<vst3::uint32>(0, [&] { return plug->GetLatencySamples(); });
}

vst3::uint32 PluginInstance::getTailSamples()
{
  // In VST3 a tail of 0 means none and the largest uint32 an endless one, so the plug-in's number
  // has to go out unchanged.
  return GuardedValue<vst3::uint32>(0, [&] { return plug->GetTailSamples(); });
}

vst3::tresult PluginInstance::setupProcessing(vst3::ProcessSetup* setup)
{
  return Guarded([&] {
    if (setup == nullptr) {
      return vst3::kInvalidArgument;
    }
    // This goes to `processing` rather than to the plug-in: the same object receives each block in
    // process().
    return ToResult(processing.Setup(*setup));
  });
}

vst3::tresult PluginInstance::setProcessing(vst3::TBool /*state*/)
{
  // Nothing to start or stop, and some hosts refuse a plug-in that does not answer Ok here.
  return vst3::kResultOk;
}

vst3::tresult PluginInstance::process(vst3::ProcessData* data)
{
  // Always kResultOk: a failure inside leaves the block's output as it stands.
  if (data == nullptr) {
    return vst3::kResultOk;
  }
  // No exception may cross the ABI into the host. The catch is written out because its outcome is
  // dropped, where the other calls return what Guarded gives them.
  try {
    processing.Process(*data);
  } catch (...) {}
  return vst3::kResultOk;
}

}  // namespace Vexa
