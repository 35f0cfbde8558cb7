#pragma once
// What every format does when a host sets processing up, and when a host hands a plain
// parameter value: plain C++ over the plug-in object and its BlockRunner, so the VST3,
// CLAP and other adapters share one sequence.

#include "framework/block_runner.h"
#include "framework/host_result.h"
#include "framework/iplug_base.h"

#include <cstdint>

namespace Vexa {

/// A processing set-up in plain terms.
struct ProcessingSetup
{
  double sampleRate = 0.0;
  std::int64_t maxBlock = 0;                 // the host's announced largest call, >= 0
  ProcessMode mode = ProcessMode::Realtime;  // IPlugBase::SetProcessMode
  bool turnBypassOff = false;                // the format resets the host bypass with a set-up
};

/// Refused with False, changing nothing, for a sample rate outside [1, 2^31) frames per
/// second (the filters run at whole rates above 0) or a negative maximum block size.
/// Otherwise, under the lock: the runner's scratch for BlockRunner::BlockFor(maxBlock)
/// (first, so a failed allocation changes nothing), the plug-in's rate and block size, the
/// bypass off when asked, the process mode; then PrepareForPlayback (which takes the lock
/// itself) and, under the lock, FinishBackgroundWork. Ok. [main thread, processing stopped]
HostResult PrepareProcessing(IPlugBase& plug, BlockRunner& runner, const ProcessingSetup& setup);

/// A plug-in parameter's new plain value: stored clamped into [min, max], the editor
/// follows, ParameterChanged. Non-finite values and indices outside the parameters are
/// ignored. A subnormal value counts as 0 (by its bits: the processing call compares with
/// denormals taken as zero, where one would pass the clamp at a range's end). [lock held]
void ApplyPlainParameter(IPlugBase& plug, std::uint32_t index, double plain);

}  // namespace Vexa
