#include "framework/vst3/processing_call.h"

#include "dsp/core/flush_denormals.h"
#include "dsp/core/vector_passes.h"
#include "framework/host_types.h"
#include "framework/plugin_lock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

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
    blocks(plugin),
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
  const BlockSetup plain{.sampleRate = setup.sampleRate,
                         .maxBlock = setup.maxSamplesPerBlock,
                         .mode = ToProcessMode(setup.processMode),
                         .turnBypassOff = true};
  const HostResult result = blocks.Setup(plain);
  if (result == HostResult::Ok) {
    kept = setup;
  }
  return result;
}

HostResult ProcessingCall::Process(vst3::ProcessData& data)
{
  ScopedFlushDenormals flushDenormals;
  PluginLockGuard guard(plug.Lock());

  ApplyParameterChanges(data.inputParameterChanges);

  // Before a setup there is nowhere to put the audio; a call whose sample size differs
  // from the setup's would have its buffers read as the wrong type.
  if (!blocks.IsSetUp() || data.symbolicSampleSize != kept.symbolicSampleSize) {
    return HostResult::Ok;
  }
  const std::int32_t frames = data.numSamples > 0 ? data.numSamples : 0;
  if (kept.symbolicSampleSize == vst3::kSample32) {
    RunBuses<float>(data, frames);
  } else {
    RunBuses<double>(data, frames);
  }
  return HostResult::Ok;
}

template <typename Sample>
void ProcessingCall::RunBuses(const vst3::ProcessData& data, std::int32_t frames)
{
  std::vector<Sample*>& in = [&]() -> std::vector<Sample*>& {
    if constexpr (std::is_same_v<Sample, float>) {
      return hostIn32;
    } else {
      return hostIn64;
    }
  }();
  std::vector<Sample*>& out = [&]() -> std::vector<Sample*>& {
    if constexpr (std::is_same_v<Sample, float>) {
      return hostOut32;
    } else {
      return hostOut64;
    }
  }();
  for (std::size_t c = 0; c < in.size(); ++c) {
    in[c] = HostInput<Sample>(data, static_cast<std::int32_t>(c));
  }
  for (std::size_t c = 0; c < out.size(); ++c) {
    out[c] = HostOutput<Sample>(data, static_cast<std::int32_t>(c), plug);
  }
  std::vector<Sample*>& aux = [&]() -> std::vector<Sample*>& {
    if constexpr (std::is_same_v<Sample, float>) {
      return hostAux32;
    } else {
      return hostAux64;
    }
  }();
  const std::int32_t auxCount = std::min(plug.CurrentLayout().aux, static_cast<std::int32_t>(aux.size()));
  const bool auxLive = HostAux<Sample>(data, plug, auxCount, aux.data());
  blocks.Run(in.data(), out.data(), auxLive ? aux.data() : nullptr, 0, frames);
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
    blocks.ApplyNormalizedChange(queue->getParameterId(), value);
  }
}

}  // namespace Vexa
