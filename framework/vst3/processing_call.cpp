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

// The filters run at whole frames per second above 0 and the rate must fit an int32.
constexpr double kLowestRate = 1.0;
constexpr double kRateLimit = 2147483648.0;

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

// The side-chain's channels on input bus 1 from frame `at`, into `pointers`: true only when
// the bus is active and every one of `count` channels has a sample pointer.
template <typename Sample>
bool HostAux(const vst3::ProcessData& data, const IPlugVST3& plug, std::int32_t count, std::int32_t at,
             Sample** pointers)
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
    pointers[c] = array[c] + at;
  }
  return true;
}

}  // namespace

ProcessingCall::ProcessingCall(IPlugVST3& plugin)
  : plug(plugin),
    inputs(static_cast<std::size_t>(plugin.NInChannels())),
    outputs(static_cast<std::size_t>(plugin.NOutChannels())),
    inputPointers(inputs.size(), nullptr),
    outputPointers(outputs.size(), nullptr),
    inputHost32(inputs.size(), nullptr),
    aux(static_cast<std::size_t>(plugin.NAuxChannels())),
    auxPointers(aux.size(), nullptr),
    auxHost32(aux.size(), nullptr)
{}

const ChannelBinding& ProcessingCall::InputBinding(std::int32_t channel) const
{
  return inputs.at(static_cast<std::size_t>(channel));
}

const ChannelBinding& ProcessingCall::OutputBinding(std::int32_t channel) const
{
  return outputs.at(static_cast<std::size_t>(channel));
}

HostResult ProcessingCall::Setup(const vst3::ProcessSetup& setup)
{
  if (setup.symbolicSampleSize != vst3::kSample32 && setup.symbolicSampleSize != vst3::kSample64) {
    return HostResult::False;
  }
  if (!(setup.sampleRate >= kLowestRate && setup.sampleRate < kRateLimit) || setup.maxSamplesPerBlock < 0) {
    return HostResult::False;
  }

  const std::int32_t block = std::min(setup.maxSamplesPerBlock, kLargestBlock);
  // Allocate before anything changes, so a failed allocation leaves the old setup whole.
  const bool newBlockSize = block != blockSize;
  std::vector<std::vector<double>> freshIn, freshOut, freshAux;
  if (newBlockSize) {
    const auto size = static_cast<std::size_t>(block);
    freshIn.assign(inputs.size(), std::vector<double>(size, 0.0));
    freshOut.assign(outputs.size(), std::vector<double>(size, 0.0));
    freshAux.assign(aux.size(), std::vector<double>(size, 0.0));
  }

  {
    // The host calls this while processing is stopped; the lock only keeps a misbehaving
    // host's process call away from scratch arrays being replaced.
    PluginLockGuard guard(plug.Lock());
    plug.SetSampleRate(setup.sampleRate);
    plug.SetBlockSize(block);
    plug.SetBypassed(false);
    plug.SetProcessMode(ToProcessMode(setup.processMode));
    if (newBlockSize) {
      for (std::size_t c = 0; c < inputs.size(); ++c) {
        inputs[c].scratch.swap(freshIn[c]);
      }
      for (std::size_t c = 0; c < outputs.size(); ++c) {
        outputs[c].scratch.swap(freshOut[c]);
      }
      for (std::size_t c = 0; c < aux.size(); ++c) {
        aux[c].scratch.swap(freshAux[c]);
      }
      blockSize = block;
    }
  }

  plug.PrepareForPlayback();  // takes the lock itself

  PluginLockGuard guard(plug.Lock());
  plug.FinishBackgroundWork();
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
  const std::int32_t frames = data.numSamples > 0 ? data.numSamples : 0;
  if (frames > 0 && blockSize == 0) {
    return HostResult::Ok;
  }

  // The hook never sees more than the block size: a longer call runs as consecutive
  // chunks. A call of 0 frames is one chunk of 0.
  std::int32_t at = 0;
  do {
    const std::int32_t n = std::min(frames - at, blockSize);
    if (kept.symbolicSampleSize == vst3::kSample32) {
      BindChannels<float>(data, at, n);
      BindAux<float>(data, at);
      RunChunk32(n);
    } else {
      BindChannels<double>(data, at, n);
      BindAux<double>(data, at);
      RunChunk64(n);
    }
    at += n;
  } while (at < frames);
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
void ProcessingCall::BindChannels(const vst3::ProcessData& data, std::int32_t at, std::int32_t frames)
{
  constexpr bool is32 = std::is_same_v<Sample, float>;
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    Sample* host = HostInput<Sample>(data, static_cast<std::int32_t>(c));
    plug.SetChannelConnected(kDirectionInput, static_cast<std::int32_t>(c), host != nullptr);
    ChannelBinding& b = inputs[c];
    if constexpr (is32) {
      inputHost32[c] = host != nullptr ? host + at : nullptr;
      b.pointer = b.scratch.data();
    } else {
      b.pointer = host != nullptr ? host + at : b.scratch.data();
    }
    if (host == nullptr) {
      // A missing input is silence, never what an earlier block left in the scratch (a
      // NaN from a block long gone, say).
      std::fill_n(b.scratch.data(), frames, 0.0);
    }
  }
  for (std::size_t c = 0; c < outputs.size(); ++c) {
    Sample* host = HostOutput<Sample>(data, static_cast<std::int32_t>(c), plug);
    plug.SetChannelConnected(kDirectionOutput, static_cast<std::int32_t>(c), host != nullptr);
    ChannelBinding& b = outputs[c];
    if constexpr (is32) {
      b.hostBuffer = host != nullptr ? host + at : nullptr;
      b.pointer = b.scratch.data();
    } else {
      b.hostBuffer = nullptr;
      b.pointer = host != nullptr ? host + at : b.scratch.data();
    }
  }
}

template <typename Sample>
void ProcessingCall::BindAux(const vst3::ProcessData& data, std::int32_t at)
{
  const std::int32_t count = std::min(plug.CurrentLayout().aux, static_cast<std::int32_t>(aux.size()));
  if constexpr (std::is_same_v<Sample, float>) {
    auxLive = HostAux<float>(data, plug, count, at, auxHost32.data());
    for (std::size_t c = 0; c < aux.size(); ++c) {
      auxPointers[c] = aux[c].scratch.data();
    }
  } else {
    auxLive = HostAux<double>(data, plug, count, at, auxPointers.data());
  }
}

void ProcessingCall::RunChunk32(std::int32_t frames)
{
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    if (const float* host = inputHost32[c]) {
      passes::chosen().widen(inputs[c].pointer, host, frames);  // exact
    }
  }
  if (auxLive) {
    const std::int32_t count = plug.CurrentLayout().aux;
    for (std::int32_t c = 0; c < count; ++c) {
      const float* host = auxHost32[static_cast<std::size_t>(c)];
      double* scratch = auxPointers[static_cast<std::size_t>(c)];
      for (std::int32_t i = 0; i < frames; ++i) {
        scratch[i] = host[i];  // exact
      }
    }
  }
  RunChunk64(frames);
  for (ChannelBinding& b : outputs) {
    if (b.hostBuffer != nullptr) {
      passes::chosen().narrow(b.hostBuffer, b.pointer, frames);  // to the nearest float, no clipping
    }
  }
}

void ProcessingCall::RunChunk64(std::int32_t frames)
{
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    inputPointers[c] = inputs[c].pointer;
  }
  for (std::size_t c = 0; c < outputs.size(); ++c) {
    outputPointers[c] = outputs[c].pointer;
  }
  if (!plug.IsBypassed()) {
    const ChannelLayout& layout = plug.CurrentLayout();
    BlockBuses block;
    block.inputs = inputPointers.data();
    block.inputChannels = std::min(layout.mainIn, static_cast<std::int32_t>(inputs.size()));
    block.outputs = outputPointers.data();
    block.outputChannels = std::min(layout.mainOut, static_cast<std::int32_t>(outputs.size()));
    block.aux = auxLive ? auxPointers.data() : nullptr;
    block.auxChannels = auxLive ? std::min(layout.aux, static_cast<std::int32_t>(aux.size())) : 0;
    block.frames = frames;
    plug.ProcessBuses(block);
    return;
  }
  if (frames <= 0) {
    return;
  }
  // Latency is 0, so bypass is a plain copy; the filters keep their state meanwhile.
  const auto bytes = static_cast<std::size_t>(frames) * sizeof(double);
  for (std::size_t c = 0; c < outputs.size(); ++c) {
    double* out = outputPointers[c];
    if (c < inputs.size()) {
      if (out != inputPointers[c]) {
        std::memmove(out, inputPointers[c], bytes);
      }
    } else {
      std::memset(out, 0, bytes);
    }
  }
}

}  // namespace Vexa
