/*
 * Runs one or two channels through a chain with a single shared gain, so both channels of a stereo
 * signal are turned down alike. ProcessBuses points the source filters at the host's memory, runs
 * the chain from its last filter, dryWetFilter, and copies the result out. The detector listens to
 * the key sources, which carry the side-chain or else the main input. PrepareForPlayback must have
 * set rates, buffers and the hand-over length before blocks arrive; the constructor calls it once
 * itself.
 */
#include "plugin/vexa_tintrel_linked.h"

#include "plugin/parameter_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Vexa {
namespace {

// Guards the fixed pairs of source filters, which MakeConnections and ProcessBuses index by
// channel.
std::int32_t CheckedChannels(std::int32_t channels)
{
  if (channels < 1 || channels > VexaTintrelLinked::kMaxChannels) {
    throw std::out_of_range("A linked class has one or two channels");
  }
  return channels;
}

}  // namespace

VexaTintrelLinked::VexaTintrelLinked(const PluginConfig& config, std::int32_t chainChannels, WithoutEditor)
  : VexaTintrelLinked(config, chainChannels, EditorMaker{nullptr})
{}

VexaTintrelLinked::VexaTintrelLinked(const PluginConfig& config, std::int32_t chainChannels, EditorMaker makeEditor)
  : IPlugVST3(config),
    channels(CheckedChannels(chainChannels)),
    inFilters{{{nullptr, 1, 0, false}, {nullptr, 1, 0, false}}},
    keyFilters{{{nullptr, 1, 0, false}, {nullptr, 1, 0, false}}},
    powerFilter(channels),
    linkFilter(channels),
    attackReleaseFilter(1),
    gainExpanderFilter(1, kExpanderTableSize, kExpanderTableResolution),
    applyGainFilter(channels),
    volumeFilter(channels),
    dryWetFilter(channels)
{
  // The parameters come first because the panel's knobs refer to them by index and
  // PrepareForPlayback reads the time constants from them.
  DefineParameters(*this);
  if (makeEditor != nullptr) {
    AttachEditor(makeEditor(*this));
  }
  MakeFactoryPresets(*this);
  MakeConnections();
  PrepareForPlayback();
}

VexaTintrelLinked::~VexaTintrelLinked() = default;

void VexaTintrelLinked::MakeConnections()
{
  for (std::int32_t c = 0; c < channels; ++c) {
    const auto i = static_cast<std::size_t>(c);
    powerFilter.connect_input(c, keyFilters[i], 0);          // key
    linkFilter.connect_input(c, powerFilter, c);             // followed power of channel c
    // Input 0 is kept for the gain, so the audio sits one higher: channels 0 and 1 use inputs 1
    // and 2.
    applyGainFilter.connect_input(c + 1, inFilters[i], 0);   // input
    volumeFilter.connect_input(c, applyGainFilter, c);       // gained signal
    // Wet and dry alternate: channel 0 takes inputs 0 and 1, channel 1 takes inputs 2 and 3.
    dryWetFilter.connect_input(2 * c, volumeFilter, c);      // processed (wet)
    dryWetFilter.connect_input(2 * c + 1, inFilters[i], 0);  // unprocessed (dry)
  }
  // From here to the gain the chain has one channel, whatever the channel count; linkFilter brings
  // the followed powers together.
  attackReleaseFilter.connect_input(0, linkFilter, 0);          // linked power
  gainExpanderFilter.connect_input(0, attackReleaseFilter, 0);  // detector level
  applyGainFilter.connect_input(0, gainExpanderFilter, 0);      // the one gain
}

ExpanderFilters VexaTintrelLinked::Settings()
{
  return {powerFilter, attackReleaseFilter, gainExpanderFilter, volumeFilter, dryWetFilter};
}

void VexaTintrelLinked::PrepareForPlayback()
{
  PluginLockGuard guard(Lock());
  const std::int32_t r = WholeRate(GetSampleRate());
  TypedBaseFilter<double>* const chain[] = {&inFilters[0],    &inFilters[1], &keyFilters[0],       &keyFilters[1],
                                            &powerFilter,     &linkFilter,   &attackReleaseFilter, &gainExpanderFilter,
                                            &applyGainFilter, &volumeFilter, &dryWetFilter};
  // All filters get their rates together in this loop, so the last one's rate stands for the whole
  // chain. At an unchanged rate the time constants stay as they are.
  if (r != dryWetFilter.output_rate()) {
    for (BaseFilter* filter : chain) {
      filter->set_input_rate(r);
      filter->set_output_rate(r);
    }
    ApplyTimeConstants(*this, r, Settings());
  }
  powerFilter.reinitialize();
  attackReleaseFilter.reinitialize();
  for (TypedBaseFilter<double>* filter : chain) {
    filter->reserve(GetBlockSize());
  }
  handOverFrames = HandOverFrames(r);
}

void VexaTintrelLinked::ParameterChanged(std::int32_t index)
{
  PluginLockGuard guard(Lock());
  ApplyExpanderParameter(*this, index, GetSampleRate(), Settings());
}

void VexaTintrelLinked::ProcessBuses(const BlockBuses& block)
{
  if (block.inputChannels < 1 || block.frames < 0) {
    return;
  }
  // Offline the table at once, else at a fixed hand-over after a curve change.
  FollowProcessMode(*this, handOverFrames, gainExpanderFilter);
  const auto frames = block.frames;
  for (std::int32_t c = 0; c < channels; ++c) {
    const auto i = static_cast<std::size_t>(c);
    // The clamp repeats the last channel when the host gives fewer than the chain has: with one
    // input, channel 1 also reads inputs[0].
    double* in = block.inputs[std::min(c, block.inputChannels - 1)];
    // With no side-chain channels the signal keys itself; a mono side-chain keys both channels.
    double* key = block.auxChannels > 0 ? block.aux[std::min(c, block.auxChannels - 1)] : in;
    inFilters[i].set_buffer(in, frames);
    keyFilters[i].set_buffer(key, frames);
  }
  dryWetFilter.process(frames);
  if (frames == 0) {
    return;
  }
  // Every source has read its whole block by now, so in-place outputs are safe to write.
  const auto bytes = static_cast<std::size_t>(frames) * sizeof(double);
  // The smaller count bounds the copy: a two-channel chain with a mono output writes only channel
  // 0, and outputs beyond the chain's channels are left untouched.
  for (std::int32_t c = 0; c < std::min(block.outputChannels, channels); ++c) {
    std::memcpy(block.outputs[c], dryWetFilter.get_output_buffer(c), bytes);
  }
}

void VexaTintrelLinked::ProcessBlock(double** inputs, double** outputs, std::int32_t frames)
{
  // Wraps the plain call as a mono block, so a two-channel chain reads inputs[0] twice and writes
  // its channel 0.
  BlockBuses block;
  block.inputs = inputs;
  block.inputChannels = 1;
  block.outputs = outputs;
  block.outputChannels = 1;
  block.frames = frames;
  ProcessBuses(block);
}

void VexaTintrelLinked::FinishBackgroundWork()
{
  PluginLockGuard guard(Lock());
  gainExpanderFilter.wait_for_rebuild(true);
}

}  // namespace Vexa
