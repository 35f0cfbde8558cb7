#pragma once

// A one-line progress bar on stderr for long renders: shown only when stderr is a
// terminal and the file lasts longer than kMinSeconds; redrawn at most ten times a
// second; erased when done.

#include <chrono>
#include <cstdint>

namespace Vexa::render {

class ProgressBar
{
public:
  static constexpr double kMinSeconds = 5.0;

  /// `enabled` false (e.g. --quiet) keeps it silent in any case.
  ProgressBar(std::int64_t total_frames, double sample_rate, bool enabled);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  /// Erases the bar if one is shown.
  ~ProgressBar();

  bool shown() const noexcept { return active; }
  void update(std::int64_t done_frames);
  void finish();

private:
  void draw(std::int64_t done_frames);

  std::int64_t total;
  double rate;
  bool active = false;
  bool drawn = false;
  std::chrono::steady_clock::time_point last{};
};

}  // namespace Vexa::render
