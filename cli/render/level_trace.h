#pragma once

// Short-window levels of a signal over time: the mean square of every window of
// `window` frames (all channels pooled), and the sample peak. Levels in dB are
// 10·log10(mean square) for powers and 20·log10(|x|) for peaks, floored at kFloorDb.

#include <cstdint>
#include <vector>

namespace Vexa::render {

inline constexpr double kFloorDb = -150.0;

/// 10·log10(power), kFloorDb for 0 or less.
double power_db(double power);
/// 20·log10(|amplitude|), kFloorDb for 0.
double amplitude_db(double amplitude);

class LevelTrace
{
public:
  /// Windows of round(window_seconds × rate) frames, at least 1.
  explicit LevelTrace(double sample_rate, double window_seconds = 0.010);

  /// Adds `frames` frames of `count` channels.
  void add(const double* const* channels, int count, std::int64_t frames);
  /// Closes a partial last window (its mean over the frames it has).
  void finish();

  const std::vector<double>& powers() const noexcept { return window_power; }
  double window_seconds() const noexcept { return static_cast<double>(window) / rate; }
  double peak() const noexcept { return peak_amplitude; }
  std::int64_t frames() const noexcept { return total_frames; }
  /// Mean square over everything added.
  double mean_power() const noexcept;

private:
  double rate;
  std::int64_t window;
  double sum = 0;           // of squares, current window, all channels
  std::int64_t filled = 0;  // frames in the current window
  int channels_seen = 1;
  double total_sum = 0;
  std::int64_t total_frames = 0;
  double peak_amplitude = 0;
  std::vector<double> window_power;
};

/// What a report says about a signal, in dBFS.
struct LevelSummary
{
  double peak_db = kFloorDb;   // sample peak
  double floor_db = kFloorDb;  // noise floor: 10th percentile of the window levels
  double rms_db = kFloorDb;    // whole signal
};

LevelSummary summarize(const LevelTrace& trace);

}  // namespace Vexa::render
