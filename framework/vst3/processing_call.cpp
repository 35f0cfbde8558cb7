#include "framework/vst3/processing_call.h"

#include "framework/processing_setup.h"

#include "dsp/core/flush_denormals.h"
#include "framework/host_types.h"
#include "framework/plugin_lock.h"

#include <algorithm>
#include <cmath>

namespace Vexa {
namespace {

// The set-up's process mode in the framework's terms; an unknown value is taken as real
// time, the mode in which no block waits.
ProcessMode ToProcessMode(vst3::int32 mode)
{
  switch (mode) {
    case vst3::kPrefetch: return ProcessMode::Prefetch;
    case vst3::kOffline: return ProcessMode::Offline;
    default: return ProcessMode::Realtime;
  }
}

template <typename Sample>
Sample** ChannelArray(const vst3::AudioBusBuffers& bus);

template <>
float** ChannelArray<float>(const vst3::AudioBusBuffers& bus)
{
  return bus.channelBuffers32;
}

template <>
double** ChannelArray<double>(const vst3::AudioBusBuffers& bus)
{
  return bus.channelBuffers64;
}

// Input channel c is channel c of the first input bus; null when the host supplies none.
template <typename Sample>
Sample* HostInput(const vst3::ProcessData& data, std::int32_t channel)
{
  if (data.numInputs < 1 || data.inputs == nullptr) {
    return nullptr;
  }
  const vst3::AudioBusBuffers& bus = data.inputs[0];
  if (channel >= bus.numChannels) {
    return nullptr;
  }
  Sample** array = ChannelArray<Sample>(bus);
  return array != nullptr ? array[channel] : nullptr;
}

// Output channel c lies on the bus that covers it when the buses are laid end to end; it
// is supplied while that bus is active. Null when it is not supplied.
template <typename Sample>
Sample* HostOutput(const vst3::ProcessData& data, std::int32_t channel, const IPlugVST3& plug)
{
  if (data.outputs == nullptr) {
    return nullptr;
  }
  std::int64_t first = 0;  // first plug-in channel of bus b
  for (std::int32_t b = 0; b < data.numOutputs; ++b) {
    const vst3::AudioBusBuffers& bus = data.outputs[b];
    const std::int64_t count = bus.numChannels > 0 ? bus.numChannels : 0;
    if (channel < first + count) {
      if (!plug.IsBusActive(kDirectionOutput, b)) {
        return nullptr;
      }
      Sample** array = ChannelArray<Sample>(bus);
      return array != nullptr ? array[channel - first] : nullptr;
    }
    first += count;
  }
  return nullptr;
}

// The side-chain's channels on input bus 1, into `pointers`: true only when the bus is
// active and every one of `count` channels has a sample pointer.
template <typename Sample>
bool HostAux(const vst3::ProcessData& data, const IPlugVST3& plug, std::int32_t count, Sample** pointers)
{
  if (count <= 0 || !plug.IsBusActive(kDirectionInput, 1) || data.numInputs < 2 || data.inputs == nullptr) {
    return false;
  }
  const vst3::AudioBusBuffers& bus = data.inputs[1];
  Sample** array = ChannelArray<Sample>(bus);
  if (bus.numChannels < count || array == nullptr) {
    return false;
  }
  for (std::int32_t c = 0; c < count; ++c) {
    if (array[c] == nullptr) {
      return false;
    }
  }
  for (std::int32_t c = 0; c < count; ++c) {
    pointers[c] = array[c];
  }
  return true;
}

}  // namespace

ProcessingCall::ProcessingCall(IPlugVST3& plugin)
  : plug(plugin),
    runner(plugin),
    hostIn32(static_cast<std::size_t>(plugin.NInChannels()), nullptr),
    hostOut32(static_cast<std::size_t>(plugin.NOutChannels()), nullptr),
    hostIn64(hostIn32.size(), nullptr),
    hostOut64(hostOut32.size(), nullptr),
    hostAux32(static_cast<std::size_t>(plugin.NAuxChannels()), nullptr),
    hostAux64(hostAux32.size(), nullptr)
{}

HostResult ProcessingCall::Setup(const vst3::ProcessSetup& setup)
{
  if (setup.symbolicSampleSize != vst3::kSample32 && setup.symbolicSampleSize != vst3::kSample64) {
    return HostResult::False;
  }
  const ProcessingSetup plain{.sampleRate = setup.sampleRate,
                              .maxBlock = setup.maxSamplesPerBlock,
                              .mode = ToProcessMode(setup.processMode),
                              .turnBypassOff = true};
  if (PrepareProcessing(plug, runner, plain) != HostResult::Ok) {
    return HostResult::False;
  }
  kept = setup;
  setUp = true;
  return HostResult::Ok;
}

HostResult ProcessingCall::Process(vst3::ProcessData& data)
{
  ScopedFlushDenormals flushDenormals;
  PluginLockGuard guard(plug.Lock());

  ApplyParameterChanges(data.inputParameterChanges);

  // Before a setup there is nowhere to put the audio; a call whose sample size differs
  // from the setup's would have its buffers read as the wrong type.
  if (!setUp || data.symbolicSampleSize != kept.symbolicSampleSize) {
    return HostResult::Ok;
  }
  const std::int32_t auxCount = std::min(plug.CurrentLayout().aux, plug.NAuxChannels());
  if (kept.symbolicSampleSize == vst3::kSample32) {
    FindHostChannels(data, hostIn32, hostOut32);
    const bool live = HostAux<float>(data, plug, auxCount, hostAux32.data());
    runner.Run(hostIn32.data(), hostOut32.data(), live ? hostAux32.data() : nullptr, data.numSamples);
  } else {
    FindHostChannels(data, hostIn64, hostOut64);
    const bool live = HostAux<double>(data, plug, auxCount, hostAux64.data());
    runner.Run(hostIn64.data(), hostOut64.data(), live ? hostAux64.data() : nullptr, data.numSamples);
  }
  return HostResult::Ok;
}

void ProcessingCall::ApplyParameterChanges(vst3::IParameterChanges* changes)
{
  if (changes == nullptr) {
    return;
  }
  // A count of 2^31 - 1 would otherwise keep the audio thread reading for seconds.
  const std::int32_t hostParams = plug.NParams() + 2;  // the preset and the bypass besides
  const vst3::int32 count = std::min(changes->getParameterCount(), kQueuesPerHostParameter * hostParams);
  for (vst3::int32 i = 0; i < count; ++i) {
    vst3::IParamValueQueue* queue = changes->getParameterData(i);
    if (queue == nullptr) {
      continue;
    }
    const vst3::int32 points = queue->getPointCount();
    if (points <= 0) {
      continue;
    }
    // Only the last point counts: every change takes effect before the block, at once.
    vst3::int32 offset = 0;
    double value = 0.0;
    if (queue->getPoint(points - 1, &offset, &value) != vst3::kResultOk || !std::isfinite(value)) {
      continue;
    }
    ApplyChange(queue->getParameterId(), value);
  }
}

void ProcessingCall::ApplyChange(vst3::ParamID id, double value)
{
  if (id == kBypassParamId) {
    plug.SetBypassed(value > 0.5);
    return;
  }
  if (id == kPresetParamId) {
    // The integer part of value * NPresets(): [k / N, (k + 1) / N) recalls slot k. 1.0 asks
    // for slot N, which is refused and changes nothing; hosts that send the list's top
    // value have always got no recall, so that answer is kept rather than clamped to N - 1.
    const double slot = std::trunc(value * plug.NPresets());
    if (slot >= 0 && slot < plug.NPresets()) {
      plug.RecallPreset(static_cast<std::int32_t>(slot));
    }
    return;
  }
  PluginParam* param =
      id < static_cast<vst3::ParamID>(plug.NParams()) ? plug.GetParam(static_cast<std::int32_t>(id)) : nullptr;
  if (param == nullptr) {
    return;
  }
  // Below 0 a shape-1 parameter would leave its range and a filter could refuse the value
  // in the middle of the audio thread; above 1 SetFromNormalized caps at max anyway.
  param->SetFromNormalized(std::clamp(value, 0.0, 1.0));
  plug.SyncEditorFromParameter(static_cast<std::int32_t>(id));
  plug.ParameterChanged(static_cast<std::int32_t>(id));
}

template <typename Sample>
void ProcessingCall::FindHostChannels(const vst3::ProcessData& data, std::vector<Sample*>& in,
                                      std::vector<Sample*>& out)
{
  for (std::size_t c = 0; c < in.size(); ++c) {
    in[c] = HostInput<Sample>(data, static_cast<std::int32_t>(c));
    plug.SetChannelConnected(kDirectionInput, static_cast<std::int32_t>(c), in[c] != nullptr);
  }
  for (std::size_t c = 0; c < out.size(); ++c) {
    out[c] = HostOutput<Sample>(data, static_cast<std::int32_t>(c), plug);
    plug.SetChannelConnected(kDirectionOutput, static_cast<std::int32_t>(c), out[c] != nullptr);
  }
}

}  // namespace Vexa
