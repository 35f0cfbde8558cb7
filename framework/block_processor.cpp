#include "framework/block_processor.h"

#include "framework/host_types.h"
#include "framework/plugin_lock.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace Vexa {
namespace {

// The filters run at whole frames per second above 0 and the rate must fit an int32.
constexpr double kLowestRate = 1.0;
constexpr double kRateLimit = 2147483648.0;

}  // namespace

BlockProcessor::BlockProcessor(IPlugVST3& plugin)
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

const ChannelBinding& BlockProcessor::InputBinding(std::int32_t channel) const
{
  return inputs.at(static_cast<std::size_t>(channel));
}

const ChannelBinding& BlockProcessor::OutputBinding(std::int32_t channel) const
{
  return outputs.at(static_cast<std::size_t>(channel));
}

HostResult BlockProcessor::Setup(const BlockSetup& setup)
{
  if (!(setup.sampleRate >= kLowestRate && setup.sampleRate < kRateLimit) || setup.maxBlock < 0) {
    return HostResult::False;
  }

  const std::int32_t block = std::min(setup.maxBlock, kLargestBlock);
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
    if (setup.turnBypassOff) {
      plug.SetBypassed(false);
    }
    plug.SetProcessMode(setup.mode);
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
  setUp = true;
  return HostResult::Ok;
}

void BlockProcessor::ApplyNormalizedChange(std::uint32_t id, double value)
{
  if (!std::isfinite(value)) {
    return;
  }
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
      id < static_cast<std::uint32_t>(plug.NParams()) ? plug.GetParam(static_cast<std::int32_t>(id)) : nullptr;
  if (param == nullptr) {
    return;
  }
  // Below 0 a shape-1 parameter would leave its range and a filter could refuse the value
  // in the middle of the audio thread; above 1 SetFromNormalized caps at max anyway.
  param->SetFromNormalized(std::clamp(value, 0.0, 1.0));
  plug.SyncEditorFromParameter(static_cast<std::int32_t>(id));
  plug.ParameterChanged(static_cast<std::int32_t>(id));
}

void BlockProcessor::ApplyPlainChange(std::uint32_t index, double plain)
{
  PluginParam* param =
      index < static_cast<std::uint32_t>(plug.NParams()) ? plug.GetParam(static_cast<std::int32_t>(index)) : nullptr;
  if (param == nullptr || !std::isfinite(plain)) {
    return;
  }
  // The processing call compares with denormals taken as zero, so a subnormal value would
  // pass the clamp at a range's end (2e-315 "inside" [-40, 0]); it is 0 here by its bits.
  if ((std::bit_cast<std::uint64_t>(plain) & 0x7FF0000000000000ull) == 0) {
    plain = 0.0;
  }
  param->value = std::clamp(plain, param->min, param->max);
  plug.SyncEditorFromParameter(static_cast<std::int32_t>(index));
  plug.ParameterChanged(static_cast<std::int32_t>(index));
}

void BlockProcessor::Run(float* const* hostIn, float* const* hostOut, float* const* hostAux, std::int32_t at,
                         std::int32_t frames)
{
  RunAll(hostIn, hostOut, hostAux, at, frames);
}

void BlockProcessor::Run(double* const* hostIn, double* const* hostOut, double* const* hostAux, std::int32_t at,
                         std::int32_t frames)
{
  RunAll(hostIn, hostOut, hostAux, at, frames);
}

template <typename Sample>
void BlockProcessor::RunAll(Sample* const* hostIn, Sample* const* hostOut, Sample* const* hostAux, std::int32_t at,
                            std::int32_t frames)
{
  if (!setUp) {
    return;
  }
  frames = frames > 0 ? frames : 0;
  if (frames > 0 && blockSize == 0) {
    return;
  }
  // The hook never sees more than the block size: a longer call runs as consecutive
  // chunks. A call of 0 frames is one chunk of 0.
  const std::int32_t end = at + frames;
  do {
    const std::int32_t n = std::min(end - at, blockSize);
    BindChannels<Sample>(hostIn, hostOut, at, n);
    BindAux<Sample>(hostAux, at);
    if constexpr (std::is_same_v<Sample, float>) {
      RunChunk32(n);
    } else {
      RunChunk64(n);
    }
    at += n;
  } while (at < end);
}

template <typename Sample>
void BlockProcessor::BindChannels(Sample* const* hostIn, Sample* const* hostOut, std::int32_t at, std::int32_t frames)
{
  constexpr bool is32 = std::is_same_v<Sample, float>;
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    Sample* host = hostIn != nullptr ? hostIn[c] : nullptr;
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
    Sample* host = hostOut != nullptr ? hostOut[c] : nullptr;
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
void BlockProcessor::BindAux(Sample* const* hostAux, std::int32_t at)
{
  const std::int32_t count = std::min(plug.CurrentLayout().aux, static_cast<std::int32_t>(aux.size()));
  auxLive = hostAux != nullptr && count > 0;
  for (std::int32_t c = 0; c < count; ++c) {
    const auto i = static_cast<std::size_t>(c);
    if constexpr (std::is_same_v<Sample, float>) {
      auxHost32[i] = auxLive ? hostAux[c] + at : nullptr;
      auxPointers[i] = aux[i].scratch.data();
    } else {
      auxPointers[i] = auxLive ? hostAux[c] + at : aux[i].scratch.data();
    }
  }
}

void BlockProcessor::RunChunk32(std::int32_t frames)
{
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    if (const float* host = inputHost32[c]) {
      double* scratch = inputs[c].pointer;
      for (std::int32_t i = 0; i < frames; ++i) {
        scratch[i] = host[i];  // exact
      }
    }
  }
  if (auxLive) {
    const std::int32_t count = std::min(plug.CurrentLayout().aux, static_cast<std::int32_t>(aux.size()));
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
      const double* scratch = b.pointer;
      for (std::int32_t i = 0; i < frames; ++i) {
        b.hostBuffer[i] = static_cast<float>(scratch[i]);  // to the nearest float, no clipping
      }
    }
  }
}

void BlockProcessor::RunChunk64(std::int32_t frames)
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
