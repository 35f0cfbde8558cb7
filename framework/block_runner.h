#pragma once
// The audio half of every format's processing call: the host's channel arrays, 32-bit or
// 64-bit, run through the plug-in's ProcessBuses in chunks of at most the block size it
// was prepared for, with the conversions to and from the plug-in's doubles, silence for
// an input the host does not supply and the bypass copy. A format adapter finds the
// host's arrays for one call and hands them over; everything after that lives here.
//
// Threads: Resize while processing is stopped (under the plug-in's lock); Run on the audio
// thread with the plug-in's lock held. Run allocates nothing.

#include "framework/iplug_base.h"

#include <cstdint>
#include <vector>

namespace Vexa {

/// Where one plug-in channel's samples are in the current chunk.
struct ChannelBinding
{
  std::vector<double> scratch;  // block-size doubles, zeroed whenever the block size changes
  double* pointer = nullptr;    // what ProcessBlock reads (input) or writes (output)
  float* hostBuffer = nullptr;  // 32-bit outputs only: the host's array the scratch goes to
};

class BlockRunner
{
public:
  /// Binds to `plug` for its whole life: one binding per plug-in input, output and
  /// side-chain channel, no scratch until the first Resize.
  explicit BlockRunner(IPlugBase& plug);

  /// The largest block the plug-in is prepared for, whatever the host announces: longer
  /// calls run in chunks, so a host announcing 2^31 frames costs no gigabytes.
  static constexpr std::int32_t kLargestBlock = 1 << 16;

  /// The block size for a host's announced maximum: `frames` cut to [0, kLargestBlock].
  static std::int32_t BlockFor(std::int64_t frames);

  /// On a block size other than the current one, every scratch array becomes `block`
  /// zeros (all allocated before any is replaced, so a failed allocation throws and
  /// changes nothing). `block` must come from BlockFor.
  void Resize(std::int32_t block);
  /// The largest frame count per ProcessBlock call; 0 before the first Resize.
  std::int32_t BlockSize() const { return blockSize; }

  /// Runs `frames` frames (a negative count counts as 0) in consecutive chunks of at most
  /// BlockSize(), one chunk of 0 for 0 frames; nothing when frames > 0 and no block size is
  /// set. inputs[c] and outputs[c] (NInChannels / NOutChannels entries) are the host's
  /// arrays of channel c, or null for one the host does not supply: a missing input reads
  /// silence, a missing output is computed into its scratch and dropped. An input and an
  /// output may be the same array. `aux`: the side-chain's CurrentLayout().aux arrays, all
  /// given, while it is live; null when not (a side-chain is never partly live). 32-bit:
  /// inputs are converted exactly into the scratch, outputs computed there and rounded to
  /// the nearest float into the host's array. 64-bit: the host's arrays are used as they
  /// are. Not bypassed: ProcessBuses with the layout's main channel counts. Bypassed: each
  /// input is copied to the output of the same index (an output without input is zeroed).
  void Run(float* const* inputs, float* const* outputs, float* const* aux, std::int32_t frames);
  void Run(double* const* inputs, double* const* outputs, double* const* aux, std::int32_t frames);
  /// Whether the side-chain was live in the last run.
  bool AuxWasLive() const { return auxLive; }

  const ChannelBinding& InputBinding(std::int32_t channel) const;
  const ChannelBinding& OutputBinding(std::int32_t channel) const;

private:
  template <typename Sample>
  void RunChunks(Sample* const* inputs, Sample* const* outputs, Sample* const* aux, std::int32_t frames);
  template <typename Sample>
  void Bind(Sample* const* inputs, Sample* const* outputs, Sample* const* aux, std::int32_t at, std::int32_t frames);
  void RunChunk32(std::int32_t frames);
  void RunChunk64(std::int32_t frames);

  IPlugBase& plug;
  std::vector<ChannelBinding> inputs;
  std::vector<ChannelBinding> outputs;
  std::vector<double*> inputPointers;  // what ProcessBlock receives, one per channel
  std::vector<double*> outputPointers;
  std::vector<float*> inputHost32;  // 32-bit: the host's input array per channel, or null
  std::vector<ChannelBinding> aux;  // side-chain channels (NAuxChannels())
  std::vector<double*> auxPointers;
  std::vector<float*> auxHost32;
  bool auxLive = false;
  std::int32_t blockSize = 0;
};

}  // namespace Vexa
