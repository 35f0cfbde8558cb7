#pragma once
// The format-neutral part of every format's processing call: the processing set-up, one
// binding per plug-in channel with its scratch array, the chunking of a call into blocks
// of at most the block size, the 32/64-bit conversions and bypass. A format's adapter maps
// its own buffers to one host array (or none) per plug-in channel and hands them here; it
// applies its parameter changes through ApplyNormalizedChange / ApplyPlainChange.
//
// Threads: Setup on the host's main thread while processing is stopped; the rest on the
// audio thread with the plug-in's lock held by the caller. Nothing here allocates after
// Setup.

#include "framework/host_result.h"
#include "framework/iplug_vst3.h"

#include <cstdint>
#include <vector>

namespace Vexa {

/// Where one plug-in channel's samples are in the current block.
struct ChannelBinding
{
  std::vector<double> scratch;  // block-size doubles, zeroed whenever the block size changes
  double* pointer = nullptr;    // what ProcessBlock reads (input) or writes (output)
  float* hostBuffer = nullptr;  // 32-bit outputs only: the host's array the scratch goes to
};

/// What a processing set-up announces, in plain terms.
struct BlockSetup
{
  double sampleRate = 0.0;
  std::int32_t maxBlock = 0;                 // frames per call, >= 0
  ProcessMode mode = ProcessMode::Realtime;  // how the host runs processing (IPlugBase::SetProcessMode)
  bool turnBypassOff = false;                // the format resets the host bypass with every set-up
};

class BlockProcessor
{
public:
  /// Binds to `plug` for its whole life. One binding per plug-in input and output channel;
  /// no scratch until the first Setup.
  explicit BlockProcessor(IPlugVST3& plug);

  /// The largest block the plug-in is prepared for, whatever the host announces.
  static constexpr std::int32_t kLargestBlock = 1 << 16;

  /// Refused with False, changing nothing, for a sample rate outside [1, 2^31) frames per
  /// second (the filters run at whole rates above 0) or a negative maximum block size.
  /// Otherwise: the plug-in's rate and block size (at most kLargestBlock: longer calls run
  /// in chunks, so a host announcing 2^31 frames costs no gigabytes), the process mode and,
  /// when asked, bypass off; on a new block size every scratch array is reallocated to
  /// that many zeros; PrepareForPlayback (no lock held by this call); then, under the
  /// lock, FinishBackgroundWork. Ok.
  HostResult Setup(const BlockSetup& setup);

  bool IsSetUp() const { return setUp; }
  /// The largest frame count per ProcessBlock call; 0 before the first Setup.
  std::int32_t BlockSize() const { return blockSize; }
  const ChannelBinding& InputBinding(std::int32_t channel) const;
  const ChannelBinding& OutputBinding(std::int32_t channel) const;
  /// Whether the side-chain was live in the last chunk run.
  bool AuxWasLive() const { return auxLive; }

  /// A host parameter change given as a normalised value: bypass on for a value > 0.5;
  /// preset: RecallPreset(integer part of value * NPresets()); a plug-in parameter:
  /// SetFromNormalized(value clamped into [0, 1]), the editor follows, ParameterChanged.
  /// Non-finite values and other identifiers are ignored. [lock held]
  void ApplyNormalizedChange(std::uint32_t id, double value);
  /// A plug-in parameter's new plain value: stored clamped into [min, max], the editor
  /// follows, ParameterChanged. Non-finite values and other indices are ignored. [lock held]
  void ApplyPlainChange(std::uint32_t index, double plain);

  /// Runs `frames` frames (a negative count counts as 0) from frame `at` of the host's
  /// arrays: hostIn[c] / hostOut[c] is plug-in channel c's array, or null when the host
  /// supplies none (the channel is then disconnected and uses its scratch; a disconnected
  /// input reads silence). Consecutive chunks of at most the block size, one chunk of 0
  /// for a call of 0 frames. 64-bit: connected channels use the host's arrays. 32-bit:
  /// inputs are converted into the scratch, outputs computed there and converted into the
  /// host's arrays afterwards. `hostAux`: the side-chain's arrays, one per channel of the
  /// layout's aux count, when the side-chain is live (the adapter decides: its bus on and
  /// every channel supplied), else null; 32-bit converts them into aux scratch arrays.
  /// Bypassed: each input is copied to the output of the same index (an output without
  /// input is zeroed); otherwise ProcessBuses with the layout's main channel counts and
  /// the side-chain. Nothing happens before the first Setup. [lock held]
  void Run(float* const* hostIn, float* const* hostOut, float* const* hostAux, std::int32_t at, std::int32_t frames);
  void Run(double* const* hostIn, double* const* hostOut, double* const* hostAux, std::int32_t at, std::int32_t frames);

private:
  template <typename Sample>
  void RunAll(Sample* const* hostIn, Sample* const* hostOut, Sample* const* hostAux, std::int32_t at,
              std::int32_t frames);
  template <typename Sample>
  void BindAux(Sample* const* hostAux, std::int32_t at);
  template <typename Sample>
  void BindChannels(Sample* const* hostIn, Sample* const* hostOut, std::int32_t at, std::int32_t frames);
  void RunChunk32(std::int32_t frames);
  void RunChunk64(std::int32_t frames);

  IPlugVST3& plug;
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
  bool setUp = false;
};

}  // namespace Vexa
