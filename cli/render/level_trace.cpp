/*
 * Accumulates squared samples over all channels into windows of fixed length and turns the
 * resulting powers into decibels. add() takes blocks of varying size, because a part-filled window
 * carries over to the next call. finish() closes that remainder, so it has to run before
 * summarize() if the tail is to count in the noise floor.
 */
#include "cli/render/level_trace.h"

#include <algorithm>
#include <cmath>

namespace Vexa::render {

double power_db(double power) { return power > 0 ? std::max(kFloorDb, 10.0 * std::log10(power)) : kFloorDb; }

double amplitude_db(double amplitude)
{
  const double a = std::fabs(amplitude);
  return a > 0 ? std::max(kFloorDb, 20.0 * std::log10(a)) : kFloorDb;
}

LevelTrace::LevelTrace(double sample_rate, double window_seconds)
  : rate(sample_rate),
    window(std::max<std::int64_t>(1, std::llround(window_seconds * sample_rate)))
{}

void LevelTrace::add(const double* const* channels, int count, std::int64_t frames)
{
  // At least 1, so the divisions by it stay defined. The latest count divides all the sums, so a
  // trace relies on one channel count throughout.
  channels_seen = std::max(count, 1);
  for (std::int64_t i = 0; i < frames; ++i) {
    double s = 0;
    for (int c = 0; c < count; ++c) {
      const double x = channels[c][i];
      s += x * x;
      peak_amplitude = std::max(peak_amplitude, std::fabs(x));
    }
    sum += s;
    total_sum += s;
    if (++filled == window) {
      window_power.push_back(sum / static_cast<double>(window * channels_seen));
      sum = 0;
      filled = 0;
    }
  }
  total_frames += frames;
}

void LevelTrace::finish()
{
  if (filled > 0) {
    window_power.push_back(sum / static_cast<double>(filled * channels_seen));
  }
  sum = 0;
  filled = 0;
}

double LevelTrace::mean_power() const noexcept
{
  return total_frames > 0 ? total_sum / static_cast<double>(total_frames * channels_seen) : 0.0;
}

LevelSummary summarize(const LevelTrace& trace)
{
  LevelSummary s;
  s.peak_db = amplitude_db(trace.peak());
  s.rms_db = power_db(trace.mean_power());
  std::vector<double> p = trace.powers();
  if (!p.empty()) {
    // 25 windows give k = 2, the third lowest; fewer than 10 give the minimum. nth_element
    // reorders its range, hence the copy.
    const auto k = static_cast<std::ptrdiff_t>(p.size() / 10);
    std::nth_element(p.begin(), p.begin() + k, p.end());
    s.floor_db = power_db(p[static_cast<std::size_t>(k)]);
  }
  return s;
}

}  // namespace Vexa::render
