/*
 * Builds a repeatable stepped sine with noise and measures signal level. Each sample depends only
 * on its index, the rate and the generator state carried from the previous sample.
 */
#include "hosting/test_signal.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace Vexa::hosting {

std::vector<double> make_test_signal(std::size_t frames, double sample_rate)
{
  static const double levels_db[] = {-6.0, -20.0, -40.0, -60.0};
  const double noise_amp = std::pow(10.0, -80.0 / 20.0);
  // At 44100 Hz this is 11025 frames, so frame 11025 starts the -20 dB step and frame 44100
  // returns to -6 dB.
  const auto segment = static_cast<std::size_t>(0.25 * sample_rate);
  std::vector<double> out(frames);
  std::uint32_t seed = 0x2545F491u;
  const double w = 2.0 * std::numbers::pi * 441.0 / sample_rate;
  for (std::size_t i = 0; i < frames; ++i) {
    const std::size_t step = segment > 0 ? (i / segment) % 4 : 0;
    const double amp = std::pow(10.0, levels_db[step] / 20.0);
    // Unsigned overflow wraps modulo 2^32, which keeps the sequence well defined.
    seed = seed * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * noise_amp;  // [-1, 1) * amp
    out[i] = amp * std::sin(w * static_cast<double>(i)) + noise;
  }
  return out;
}

double rms(const double* samples, std::size_t n)
{
  if (n == 0) {
    return 0;
  }
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += samples[i] * samples[i];
  }
  return std::sqrt(sum / static_cast<double>(n));
}

}  // namespace Vexa::hosting
