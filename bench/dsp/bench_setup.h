#pragma once
// What every dsp benchmark shares: the settings and the signal, built once.

#include "tests/support/expander_chain.h"
#include "tests/support/signals.h"

#include <vector>

namespace Vexa::bench {

constexpr std::int32_t kRate = 44100;

/// Threshold -30 dB, slope 2, softness factor 1, maximum reduction -60 dB, colour 0,
/// time constants 10 ms: the plug-in's first preset with a threshold that bites.
inline test::ExpanderSettings settings()
{
  test::ExpanderSettings s;
  s.threshold_db = -30;
  return s;
}

/// Decaying tone bursts from 24 dB above to 15 dB below the threshold, 0.3 s each with
/// 0.2 s gaps, over a -55 dBFS noise floor; generated once per length. With its segments:
inline const test::BurstSignal& ten_seconds_of_burst_signal()
{
  static const auto s = test::tone_bursts(kRate, 10, {-6, -24, -36, -12, -45, -30, -18}, 0.3, 0.2, -55);
  return s;
}

inline const std::vector<double>& ten_seconds_of_bursts() { return ten_seconds_of_burst_signal().samples; }

inline const std::vector<double>& one_second_of_bursts()
{
  static const auto s = test::tone_bursts(kRate, 1, {-6, -24, -36, -12, -45, -30, -18}, 0.3, 0.2, -55).samples;
  return s;
}

}  // namespace Vexa::bench
