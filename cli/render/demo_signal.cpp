/*
 * Builds the signal in one buffer: the noise floor fills it first, then the hits and the tone are
 * added on top. Fixed seeds make the noise repeatable, and the floor and the snares each draw from
 * their own generator, so changing one leaves the other's sequence alone.
 */
#include "cli/render/demo_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace Vexa::render {

namespace {

/// Uniform in [-1, 1) from a 32-bit linear congruential generator.
class Noise
{
public:
  explicit Noise(std::uint32_t seed) : state(seed) {}
  double next()
  {
    // Unsigned overflow wraps modulo 2^32, which the generator relies on. State 0 maps to -1 and
    // 2^31 to 0.
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }

private:
  std::uint32_t state;
};

}  // namespace

std::vector<double> make_demo_signal(double sample_rate, double seconds)
{
  constexpr double pi = std::numbers::pi;
  const auto frames = static_cast<std::size_t>(std::llround(sample_rate * seconds));
  std::vector<double> x(frames, 0.0);

  // Uniform noise in [-a, a] has an RMS of a / sqrt(3).
  const double floor_amplitude = std::sqrt(3.0) * std::pow(10.0, kDemoNoiseFloorDb / 20.0);
  Noise floor_noise(0x5EED1234u);
  for (double& s : x) {
    s = floor_amplitude * floor_noise.next();
  }

  Noise snare_noise(0xC0FFEEu);
  int hit = 0;
  for (double start = 0.25; start < std::min(seconds, 7.5); start += 0.5, ++hit) {
    const auto first = static_cast<std::size_t>(std::llround(start * sample_rate));
    // Shorter than the 0.5 s spacing, so hits never overlap.
    const auto length = static_cast<std::size_t>(0.45 * sample_rate);
    const bool kick = hit % 2 == 0;
    double phase = 0;
    for (std::size_t i = 0; i < length && first + i < frames; ++i) {
      const double t = static_cast<double>(i) / sample_rate;
      const double attack = std::min(1.0, t / 0.002);  // 2 ms onset, no click
      double v;
      if (kick) {
        const double f = 50.0 + 100.0 * std::exp(-t / 0.03);
        // The phase is accumulated because the frequency changes with each sample.
        phase += 2 * pi * f / sample_rate;
        v = 0.7 * std::sin(phase) * std::exp(-t / 0.12);
      } else {
        v = (0.35 * snare_noise.next() * std::exp(-t / 0.05) +
             0.2 * std::sin(2 * pi * 190.0 * t) * std::exp(-t / 0.07));
      }
      x[first + i] += attack * v;
    }
  }

  // The tone's three partials at 1, 0.5 and 0.25 have a mean square of 0.65625 a²;
  // a is chosen for −24 dBFS RMS.
  const double tone_amplitude = std::pow(10.0, -24.0 / 20.0) / std::sqrt(0.65625);
  const double t0 = 4.0;
  // A shorter signal ends the tone early, still faded out; below 4 s the loop never runs.
  const double t1 = std::min(8.0, seconds);
  for (std::size_t i = static_cast<std::size_t>(t0 * sample_rate); i < frames && i < t1 * sample_rate; ++i) {
    const double t = static_cast<double>(i) / sample_rate;
    // The smallest term wins: 15 ms after the start or before the end, the gain is 0.5.
    const double fade = std::min({1.0, (t - t0) / 0.03, (t1 - t) / 0.03});
    const double w = 2 * pi * 220.0 * t;
    x[i] += fade * tone_amplitude * (std::sin(w) + 0.5 * std::sin(2 * w) + 0.25 * std::sin(3 * w));
  }
  return x;
}

}  // namespace Vexa::render
