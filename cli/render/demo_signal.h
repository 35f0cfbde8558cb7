#pragma once

// The demo's input, generated in code so every machine renders the same samples:
// 10 s at 48 kHz by default, mono, amplitude in [-1, 1]:
// - a noise floor of white noise at −55 dBFS RMS throughout (a fixed 32-bit LCG);
// - decaying drum-like hits every 0.5 s from 0.25 s to 7.25 s, alternating a kick (a
//   sine gliding from 150 Hz to 50 Hz, peak about −3 dBFS, decay 0.12 s) and a snare
//   (a noise burst and a 190 Hz tone, peak about −6 dBFS, decay 0.07 s);
// - a sustained tone from 4 s to 8 s: 220 Hz with its second and third harmonics at
//   −24 dBFS RMS, with 30 ms fades;
// - the last two seconds hold the noise floor alone.

#include <vector>

namespace Vexa::render {

inline constexpr double kDemoNoiseFloorDb = -55.0;

std::vector<double> make_demo_signal(double sample_rate = 48000, double seconds = 10);

}  // namespace Vexa::render
