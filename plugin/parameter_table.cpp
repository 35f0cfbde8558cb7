#include "plugin/parameter_table.h"

#include "framework/iplug_base.h"

namespace Vexa {

void DefineParameters(IPlugBase& plug)
{
  // name, default, minimum, maximum, step (sets the decimals shown), unit label
  plug.GetParam(kPower)->InitContinuous("Power", 10.0, 0.0, 100.0, 0.1, "ms");
  plug.GetParam(kAttack)->InitContinuous("Attack", 10.0, 1.0, 100.0, 0.1, "ms");
  plug.GetParam(kRelease)->InitContinuous("Release", 10.0, 1.0, 100.0, 0.1, "ms");
  plug.GetParam(kThreshold)->InitContinuous("Threshold", 0.0, -40.0, 0.0, 0.1, "dB");
  plug.GetParam(kSlope)->InitContinuous("Slope", 2.0, 1.5, 100.0, 0.1, "-");
  plug.GetParam(kSoftness)->InitContinuous("Softness", -2.0, -4.0, 0.0, 0.1, "-");
  plug.GetParam(kColor)->InitContinuous("Color", 0.0, -0.5, 0.5, 0.01, "-");
  plug.GetParam(kQuality)->InitContinuous("Quality", 0.1, 0.01, 0.2, 0.01, "-");
  plug.GetParam(kMaxReduction)->InitContinuous("Max reduction", -60.0, -60.0, 0.0, 0.1, "dB");
  plug.GetParam(kMakeupGain)->InitContinuous("Makeup Gain", 0.0, 0.0, 40.0, 0.1, "dB");
  plug.GetParam(kDryWet)->InitContinuous("Dry/Wet", 1.0, 0.0, 1.0, 0.01, "-");

  // Square-law knob travel: half the travel covers the lowest quarter of the range.
  for (std::int32_t i : {kPower, kAttack, kRelease, kSlope, kSoftness}) {
    plug.GetParam(i)->SetShape(2.0);
  }
}

void MakeFactoryPresets(IPlugBase& plug)
{
  // Power, Attack, Release, Threshold, Slope, Softness, Color, Quality, Max reduction,
  // Makeup Gain, Dry/Wet. Softness 0.1 lies above its range; a recall clamps it to 0.
  plug.AddFactoryPreset("Serial Expansion", {10.0, 10.0, 10.0, 0.0, 2.0, 0.1, 0.0, 0.01, -60.0, 0.0, 1.0});
  plug.AddFactoryPreset("Parallel Expansion", {10.0, 10.0, 10.0, 0.0, 2.0, 0.1, 0.0, 0.01, -60.0, 0.0, 0.5});
}

}  // namespace Vexa
