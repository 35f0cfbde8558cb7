/*
 * Feeds host audio of any length to the plug-in in chunks of at most the current block size.
 * Resize must have set a nonzero size before any frames can run. Run then loops: Bind points each
 * channel at a host array or its scratch, the 32-bit path converts around the 64-bit one, and
 * RunChunk64 calls ProcessBuses or, when bypassed, copies inputs to outputs. The bindings and the
 * aux flag are state shared between these steps, so a chunk depends on the Bind just before it.
 */
#include "framework/block_runner.h"

#include "dsp/core/vector_passes.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Vexa {

BlockRunner::BlockRunner(IPlugBase& plugin)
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

std::int32_t BlockRunner::BlockFor(std::int64_t frames)
{
  // Clamped while still 64-bit, so a huge count cannot wrap in the narrowing: 5,000,000,000
  // becomes kLargestBlock and -1 becomes 0.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(frames, 0, kLargestBlock));
}

void BlockRunner::Resize(std::int32_t block)
{
  if (block == blockSize) {
    return;
  }
  const auto size = static_cast<std::size_t>(block);
  // All new arrays are allocated before the first swap, so an allocation that throws leaves the
  // old scratch and block size in place. The swapped-out arrays are freed on return; Bind sets the
  // channel pointers again before the next chunk.
  std::vector<std::vector<double>> freshIn(inputs.size(), std::vector<double>(size, 0.0));
  std::vector<std::vector<double>> freshOut(outputs.size(), std::vector<double>(size, 0.0));
  std::vector<std::vector<double>> freshAux(aux.size(), std::vector<double>(size, 0.0));
  for (std::size_t c = 0; c < aux.size(); ++c) {
    aux[c].scratch.swap(freshAux[c]);
  }
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    inputs[c].scratch.swap(freshIn[c]);
  }
  for (std::size_t c = 0; c < outputs.size(); ++c) {
    outputs[c].scratch.swap(freshOut[c]);
  }
  blockSize = block;
}

const ChannelBinding& BlockRunner::InputBinding(std::int32_t channel) const
{
  // at() throws std::out_of_range for a bad index; a negative channel becomes a huge unsigned
  // value and is caught too.
  return inputs.at(static_cast<std::size_t>(channel));
}

const ChannelBinding& BlockRunner::OutputBinding(std::int32_t channel) const
{
  return outputs.at(static_cast<std::size_t>(channel));
}

void BlockRunner::Run(float* const* in, float* const* out, float* const* side, std::int32_t frames)
{
  RunChunks(in, out, side, frames);
}

void BlockRunner::Run(double* const* in, double* const* out, double* const* side, std::int32_t frames)
{
  RunChunks(in, out, side, frames);
}

template <typename Sample>
void BlockRunner::RunChunks(Sample* const* in, Sample* const* out, Sample* const* side, std::int32_t frames)
{
  frames = std::max(frames, 0);
  if (frames > 0 && blockSize == 0) {
    return;
  }
  // The hook never sees more than the block size: a longer call runs as consecutive
  // chunks. A call of 0 frames is one chunk of 0.
  std::int32_t at = 0;
  // With a block size of 512, 1000 frames run as 512 from frame 0 and 488 from frame 512. Testing
  // at the end is what lets a zero-frame call through.
  do {
    const std::int32_t n = std::min(frames - at, blockSize);
    Bind(in, out, side, at, n);
    if constexpr (std::is_same_v<Sample, float>) {
      RunChunk32(n);
    } else {
      RunChunk64(n);
    }
    at += n;
  } while (at < frames);
}

template <typename Sample>
void BlockRunner::Bind(Sample* const* in, Sample* const* out, Sample* const* side, std::int32_t at, std::int32_t frames)
{
  constexpr bool is32 = std::is_same_v<Sample, float>;
  // The layout's aux count is separate from the number of channels allocated at construction;
  // clamping keeps the indices below inside the aux vectors.
  const auto auxCount = static_cast<std::size_t>(std::clamp(plug.CurrentLayout().aux, 0, plug.NAuxChannels()));
  auxLive = side != nullptr && auxCount > 0;
  for (std::size_t c = 0; c < auxCount && auxLive; ++c) {
    if constexpr (is32) {
      auxHost32[c] = side[c] + at;
      auxPointers[c] = aux[c].scratch.data();
    } else {
      auxPointers[c] = side[c] + at;
    }
  }
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    // The in and out arrays are indexed unchecked, so callers pass one entry per plug-in channel,
    // where an entry may be null.
    Sample* host = in[c];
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
    Sample* host = out[c];
    ChannelBinding& b = outputs[c];
    if constexpr (is32) {
      b.hostBuffer = host != nullptr ? host + at : nullptr;
      b.pointer = b.scratch.data();
    } else {
      // Cleared in case the previous call was 32-bit; connected 64-bit outputs are written
      // straight into the host's array.
      b.hostBuffer = nullptr;
      b.pointer = host != nullptr ? host + at : b.scratch.data();
    }
  }
}

void BlockRunner::RunChunk32(std::int32_t frames)
{
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    // Unconnected inputs are skipped because Bind has already zeroed their scratch.
    if (const float* host = inputHost32[c]) {
      passes::chosen().widen(inputs[c].pointer, host, frames);  // exact
    }
  }
  if (auxLive) {
    // The channels Bind gave pointers to: the layout's count within the bindings.
    const std::int32_t auxCount = std::clamp(plug.CurrentLayout().aux, 0, plug.NAuxChannels());
    for (std::int32_t c = 0; c < auxCount; ++c) {
      passes::chosen().widen(auxPointers[static_cast<std::size_t>(c)], auxHost32[static_cast<std::size_t>(c)],
                             frames);  // exact
    }
  }
  RunChunk64(frames);
  for (ChannelBinding& b : outputs) {
    if (b.hostBuffer != nullptr) {
      passes::chosen().narrow(b.hostBuffer, b.pointer, frames);  // to the nearest float, no clipping
    }
  }
}

void BlockRunner::RunChunk64(std::int32_t frames)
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
    // A side-chain that is not live is passed as null with 0 channels, so pointers left from an
    // earlier chunk never reach the plug-in.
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
      // A 64-bit caller may pass one array as both input and output, in which case the samples are
      // already in place.
      if (out != inputPointers[c]) {
        std::memmove(out, inputPointers[c], bytes);
      }
    } else {
      std::memset(out, 0, bytes);
    }
  }
}

}  // namespace Vexa
