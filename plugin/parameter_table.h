#pragma once
// VexaTintrel's eleven parameters and its two factory presets.

#include <cstdint>

namespace Vexa {

class IPlugBase;

/// Parameter indices: the order of the host list, the saved state and the presets.
enum ParameterIndex : std::int32_t {
  kPower = 0,     // ms, 0 .. 100, shape 2: power follower time constant
  kAttack,        // ms, 1 .. 100, shape 2
  kRelease,       // ms, 1 .. 100, shape 2
  kThreshold,     // dB, -40 .. 0 (a power ratio, 10^(dB/10))
  kSlope,         // expansion ratio, 1.5 .. 100, shape 2
  kSoftness,      // base-10 exponent of the knee softness, -4 .. 0, shape 2
  kColor,         // -0.5 .. 0.5
  kQuality,       // 0.01 .. 0.2
  kMaxReduction,  // dB, -60 .. 0
  kMakeupGain,    // dB, 0 .. 40 (an amplitude gain, 10^(dB/20))
  kDryWet,        // weight of the processed signal, 0 .. 1
  kNumParameters
};

/// Defines every parameter with InitContinuous (name, default, range, step, unit label,
/// shape 1), then sets shape 2 on Power, Attack, Release, Slope and Softness.
void DefineParameters(IPlugBase& plug);

/// Adds the factory presets "Serial Expansion" and "Parallel Expansion", values unclamped
/// (Softness 0.1 lies above its range until a recall clamps it).
void MakeFactoryPresets(IPlugBase& plug);

}  // namespace Vexa
