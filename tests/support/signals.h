#pragma once
// Deterministic test signals: white noise and tone bursts over a noise floor.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Vexa::test {

/// Uniform white noise with the given RMS level in dBFS, from a fixed 31-bit
/// multiplicative generator, so every run and machine gets the same samples.
class Noise
{
public:
  Noise(double rms_dbfs, std::uint32_t seed)
    : amplitude(std::pow(10.0, rms_dbfs / 20) * std::sqrt(3.0)),
      state(seed % 2147483647u + 1)
  {}

  double next()
  {
    state = static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * 48271u) % 2147483647u);
    return amplitude * ((static_cast<double>(state) - 1) / 2147483645.0 * 2 - 1);
  }

private:
  double amplitude;  // peak of the uniform distribution, sqrt(3) times its RMS
  std::uint32_t state;
};

inline std::vector<double> noise(std::int64_t frames, double rms_dbfs, std::uint32_t seed)
{
  Noise gen(rms_dbfs, seed);
  std::vector<double> s(static_cast<std::size_t>(frames));
  for (double& x : s) {
    x = gen.next();
  }
  return s;
}

/// One stretch of a burst signal: a tone burst (peak level in dBFS) or a gap holding
/// only the noise floor.
struct Segment
{
  std::int64_t begin;
  std::int64_t end;
  bool burst;
  double peak_dbfs;  // the burst's starting peak; unused for a gap
};

struct BurstSignal
{
  std::vector<double> samples;
  std::vector<Segment> segments;
};

/// Fills `seconds` with alternating bursts and gaps, cycling through `burst_peaks_dbfs`,
/// over white noise at `noise_dbfs`. Each burst is a sine (its frequency changing from
/// burst to burst) with a 2 ms linear rise and an exponential decay of `decay_db_per_s`.
inline BurstSignal tone_bursts(std::int32_t rate, double seconds, const std::vector<double>& burst_peaks_dbfs,
                               double burst_seconds, double gap_seconds, double noise_dbfs, double decay_db_per_s = 6,
                               std::uint32_t seed = 12345)
{
  constexpr double kPi = 3.14159265358979323846;
  const auto total = static_cast<std::int64_t>(seconds * rate);
  const auto burst_frames = static_cast<std::int64_t>(burst_seconds * rate);
  const auto gap_frames = static_cast<std::int64_t>(gap_seconds * rate);
  const auto rise_frames = static_cast<std::int64_t>(0.002 * rate);
  BurstSignal s;
  s.samples = noise(total, noise_dbfs, seed);
  std::int64_t t = 0;
  std::size_t k = 0;
  while (t < total) {
    const std::int64_t gap_end = std::min(total, t + gap_frames);
    s.segments.push_back(Segment{t, gap_end, false, 0});
    t = gap_end;
    if (t >= total) {
      break;
    }
    const double peak_db = burst_peaks_dbfs[k % burst_peaks_dbfs.size()];
    const double amplitude = std::pow(10.0, peak_db / 20);
    const double frequency = 220.0 * std::pow(2.0, static_cast<double>(k % 5) / 2);
    const std::int64_t burst_end = std::min(total, t + burst_frames);
    for (std::int64_t i = t; i < burst_end; ++i) {
      const double age = static_cast<double>(i - t);
      const double rise = std::min(1.0, age / static_cast<double>(rise_frames));
      const double decay = std::pow(10.0, -decay_db_per_s * age / rate / 20);
      s.samples[static_cast<std::size_t>(i)] += amplitude * rise * decay * std::sin(2 * kPi * frequency * age / rate);
    }
    s.segments.push_back(Segment{t, burst_end, true, peak_db});
    t = burst_end;
    ++k;
  }
  return s;
}

}  // namespace Vexa::test
