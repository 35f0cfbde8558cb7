#include "framework/processing_setup.h"

#include "framework/plugin_lock.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Vexa {
namespace {

// The filters run at whole frames per second above 0 and the rate must fit an int32.
constexpr double kLowestRate = 1.0;
constexpr double kRateLimit = 2147483648.0;

}  // namespace

HostResult PrepareProcessing(IPlugBase& plug, BlockRunner& runner, const ProcessingSetup& setup)
{
  if (!(setup.sampleRate >= kLowestRate && setup.sampleRate < kRateLimit) || setup.maxBlock < 0) {
    return HostResult::False;
  }
  const std::int32_t block = BlockRunner::BlockFor(setup.maxBlock);
  {
    // The host calls this while processing is stopped; the lock only keeps a misbehaving
    // host's process call away from scratch arrays being replaced.
    PluginLockGuard guard(plug.Lock());
    // First, so a failed allocation leaves the old setup whole.
    runner.Resize(block);
    plug.SetSampleRate(setup.sampleRate);
    plug.SetBlockSize(block);
    if (setup.turnBypassOff) {
      plug.SetBypassed(false);
    }
    plug.SetProcessMode(setup.mode);
  }

  plug.PrepareForPlayback();  // takes the lock itself

  PluginLockGuard guard(plug.Lock());
  plug.FinishBackgroundWork();
  return HostResult::Ok;
}

void ApplyPlainParameter(IPlugBase& plug, std::uint32_t index, double plain)
{
  PluginParam* param =
      index < static_cast<std::uint32_t>(plug.NParams()) ? plug.GetParam(static_cast<std::int32_t>(index)) : nullptr;
  if (param == nullptr || !std::isfinite(plain)) {
    return;
  }
  if ((std::bit_cast<std::uint64_t>(plain) & 0x7FF0000000000000ull) == 0) {
    plain = 0.0;
  }
  param->value = std::clamp(plain, param->min, param->max);
  plug.SyncEditorFromParameter(static_cast<std::int32_t>(index));
  plug.ParameterChanged(static_cast<std::int32_t>(index));
}

}  // namespace Vexa
