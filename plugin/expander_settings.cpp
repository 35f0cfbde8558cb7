/*
 * Turns plain parameter values into filter settings and chooses when the gain curve may switch to
 * its table. ApplyExpanderParameter handles one changed parameter, while ApplyTimeConstants
 * recomputes the three settings that depend on the sampling rate. Both read the values from the
 * plug-in, write through the filter references they are given and keep no state of their own.
 */
#include "plugin/expander_settings.h"

#include "framework/iplug_base.h"
#include "plugin/parameter_table.h"

#include <cmath>

namespace Vexa {

// 10 ms at 44100 Hz gives exp(-1000 / 441000), about 0.99773; a longer time moves the factor
// closer to 1.
double TimeFactor(double milliseconds, double rate) { return std::exp(-1000 / (milliseconds * rate)); }

std::int64_t HandOverFrames(std::int32_t r)
{
  return static_cast<std::int64_t>(std::llround(kExpanderHandOverSeconds * r));
}

void FollowProcessMode(const IPlugBase& plug, std::int64_t handOverFrames, GainMaxTintrelFilter<double>& curve)
{
  curve.set_handover(plug.IsRenderingOffline() ? 0 : handOverFrames);
}

std::int32_t WholeRate(double rate)
{
  // Written as a negated range test so that NaN also gives 0. The open limits keep the cast
  // defined: -0.5 truncates to 0, 2147483647.5 to 2147483647.
  if (!(rate > -1.0 && rate < 2147483648.0)) {
    return 0;
  }
  return static_cast<std::int32_t>(rate);
}

void ApplyExpanderParameter(const IPlugBase& plug, std::int32_t index, double rate, const ExpanderFilters& f)
{
  // As unsigned, a negative index becomes huge, so one comparison rejects both ends.
  if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(kNumParameters)) {
    return;
  }
  const double p = plug.GetParam(index)->value;
  GainMaxTintrelFilter<double>& curve = f.curve;
  switch (index) {
    case kPower: f.power.set_memory(p == 0 ? 0 : TimeFactor(p, rate)); break;
    case kAttack: f.attackRelease.set_attack(TimeFactor(p, rate)); break;
    case kRelease: f.attackRelease.set_release(TimeFactor(p, rate)); break;
    case kThreshold: curve.set_threshold(std::pow(10.0, p / 10)); break;  // a power ratio
    case kSlope:
      if (curve.get_ratio() != p) {
        curve.set_ratio(p);
      }
      break;
    case kSoftness:
      if (curve.get_softness() != std::pow(10.0, p)) {
        curve.set_softness(std::pow(10.0, p));
      }
      break;
    case kColor:
      if (curve.get_color() != p) {
        curve.set_color(p);
      }
      break;
    case kQuality:
      if (curve.get_quality() != p) {
        curve.set_quality(p);
      }
      break;
    case kMaxReduction:  // dB, held as the power ratio 10^(dB / 10)
      // The getter is compared as a ratio but the setter takes dB: -60 is compared as 10^-6 and
      // passed as -60.
      if (curve.get_max_reduction() != std::pow(10.0, p / 10)) {
        curve.set_max_reduction(p);
      }
      break;
    case kMakeupGain: f.volume.set_volume_db(p); break;  // dB of amplitude
    case kDryWet: f.dryWet.set_dry_wet(p); break;
    default: break;
  }
}

void ApplyTimeConstants(const IPlugBase& plug, std::int32_t r, const ExpanderFilters& f)
{
  const double power = plug.GetParam(kPower)->value;
  f.power.set_memory(power == 0 ? 0 : TimeFactor(power, r));
  f.attackRelease.set_release(TimeFactor(plug.GetParam(kRelease)->value, r));
  f.attackRelease.set_attack(TimeFactor(plug.GetParam(kAttack)->value, r));
}

}  // namespace Vexa
