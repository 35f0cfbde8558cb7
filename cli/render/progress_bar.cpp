/*
 * Paints progress by rewriting a single terminal line. The constructor settles once whether the
 * bar may appear; update() limits the redraw rate and passes on to draw(), and finish() wipes the
 * line and switches the object off for good.
 */
#include "cli/render/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace Vexa::render {

ProgressBar::ProgressBar(std::int64_t total_frames, double sample_rate, bool enabled)
  : total(total_frames),
    rate(sample_rate)
{
  active = enabled && total > 0 && rate > 0 && static_cast<double>(total) / rate > kMinSeconds && ::isatty(2) == 1;
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(std::int64_t done_frames)
{
  if (!active) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // The first call draws at once; later ones within 100 ms are dropped, so the final count may go
  // unpainted.
  if (drawn && now - last < std::chrono::milliseconds(100)) {
    return;
  }
  last = now;
  draw(done_frames);
}

void ProgressBar::draw(std::int64_t done_frames)
{
  constexpr int kWidth = 32;
  const double f = std::clamp(static_cast<double>(done_frames) / static_cast<double>(total), 0.0, 1.0);
  // Rounds to the nearest cell: f = 0.26 gives 8.82, cut to 8.
  const int filled = static_cast<int>(f * kWidth + 0.5);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '-');
  std::fprintf(stderr, "\rvexa-render: [%s] %3.0f%%  %.1f of %.1f s", bar.c_str(), f * 100,
               static_cast<double>(done_frames) / rate, static_cast<double>(total) / rate);
  std::fflush(stderr);
  drawn = true;
}

void ProgressBar::finish()
{
  if (active && drawn) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
  drawn = false;
  active = false;
}

}  // namespace Vexa::render
