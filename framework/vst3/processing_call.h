#pragma once
// The processing call: what happens between the host's setupProcessing / process and the
// plug-in's hooks (PrepareForPlayback, ParameterChanged, ProcessBlock). Plain C++ over
// the ABI's ProcessSetup and ProcessData, so tests drive it without a module.
//
// Threads: Setup on the host's main thread while processing is stopped; Process on the
// audio thread. Both serialise on the plug-in's PluginLock. Process allocates nothing.

#include "framework/block_runner.h"
#include "framework/host_result.h"
#include "framework/iplug_vst3.h"
#include "vst3/audio_processor.h"

#include <cstdint>
#include <vector>

namespace Vexa {

class ProcessingCall
{
public:
  /// Binds to `plug` for its whole life (the instance owns both). One binding per plug-in
  /// input and output channel; no scratch until the first Setup.
  explicit ProcessingCall(IPlugVST3& plug);

  /// The largest block the plug-in is prepared for, whatever the host announces.
  static constexpr std::int32_t kLargestBlock = BlockRunner::kLargestBlock;

  /// A host sends at most one queue per host parameter and call (the plug-in's
  /// parameters, the preset and the bypass); this many per host parameter are read, and
  /// queues beyond, which only a count the host cannot mean would announce, are not.
  static constexpr std::int32_t kQueuesPerHostParameter = 4;

  /// setupProcessing. Refused with False, changing nothing, for a sample size other than
  /// 32-bit or 64-bit, a sample rate outside [1, 2^31) frames per second (the filters run
  /// at whole rates above 0) or a negative maximum block size. Otherwise: the plug-in's
  /// rate = setup.sampleRate and block size = setup.maxSamplesPerBlock, at most
  /// kLargestBlock (longer calls run in chunks, so a host announcing 2^31 frames costs no
  /// gigabytes); bypass off; on a new block size every scratch array is reallocated to
  /// that many zeros; PrepareForPlayback (no lock held by this call); the setup is kept. Ok.
  HostResult Setup(const vst3::ProcessSetup& setup);

  /// process, under PluginLock and with denormals flushed to zero for the call:
  /// 1. Parameter changes, each queue's last point only, in the host's order: bypass on
  ///    for a value > 0.5; preset: RecallPreset(integer part of value * NPresets()); a plug-in
  ///    parameter: SetFromNormalized(value clamped into [0, 1]), the editor follows,
  ///    ParameterChanged. Queues whose last point cannot be read, non-finite values and
  ///    other identifiers are ignored. At most kQueuesPerHostParameter queues per host
  ///    parameter are read, whatever count the host gives.
  /// 2. No audio is touched before the first accepted Setup, or when the call's sample
  ///    size differs from the kept one.
  /// 3. The frames (a negative count counts as 0) run in consecutive chunks of at most the
  ///    block size (one chunk of 0 for a flush). Input channel c reads channel c of the
  ///    first input bus; output channels are covered by the output buses in order, and a
  ///    covered channel is connected while its bus is active. A channel whose bus, pointer
  ///    array or sample pointer is missing is disconnected and uses its scratch; a
  ///    disconnected input's scratch is zeroed for the chunk, so it reads silence. 64-bit:
  ///    connected channels use the host's arrays. 32-bit: connected inputs are converted
  ///    into their scratch, outputs are computed in the scratch and converted into the
  ///    host's array afterwards (connected outputs only). The side-chain (input bus 1) is
  ///    live while that bus is active and the host supplies a sample pointer for each of
  ///    the layout's aux channels; 64-bit uses the host's arrays, 32-bit converts them
  ///    into aux scratch arrays. Otherwise it is not live (BlockBuses: aux null, count 0).
  ///    The chunks are BlockRunner's.
  /// 4. Bypassed: each input channel is copied to the output channel of the same index (an
  ///    output without input is zeroed); otherwise ProcessBuses with the layout's main
  ///    channel counts and the side-chain. Always Ok.
  HostResult Process(vst3::ProcessData& data);

  /// Whether a Setup has been accepted.
  bool IsSetUp() const { return setUp; }
  /// The largest frame count per ProcessBlock call; 0 before the first Setup.
  std::int32_t BlockSize() const { return runner.BlockSize(); }
  /// The last accepted setup (zeros before the first one).
  const vst3::ProcessSetup& KeptSetup() const { return kept; }
  /// Bindings of input / output channel `channel` (0 .. count - 1).
  const ChannelBinding& InputBinding(std::int32_t channel) const { return runner.InputBinding(channel); }
  const ChannelBinding& OutputBinding(std::int32_t channel) const { return runner.OutputBinding(channel); }
  /// Whether the side-chain was live in the last chunk run.
  bool AuxWasLive() const { return runner.AuxWasLive(); }

private:
  void ApplyParameterChanges(vst3::IParameterChanges* changes);
  void ApplyChange(vst3::ParamID id, double value);
  template <typename Sample>
  void FindHostChannels(const vst3::ProcessData& data, std::vector<Sample*>& in, std::vector<Sample*>& out);

  IPlugVST3& plug;
  BlockRunner runner;
  // The host's arrays of the current call, one per plug-in channel (null: not supplied).
  std::vector<float*> hostIn32, hostOut32;
  std::vector<double*> hostIn64, hostOut64;
  std::vector<float*> hostAux32;  // the side-chain's arrays while it is live
  std::vector<double*> hostAux64;
  vst3::ProcessSetup kept{};
  bool setUp = false;
};

}  // namespace Vexa
