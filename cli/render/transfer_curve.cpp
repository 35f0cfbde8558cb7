/*
 * Feeds a stepped sine through a plug-in rack and returns one pair of input and output levels per
 * step. Each level runs block by block through a settling span and then a measuring span, and the
 * squared output samples of the second span give the level's mean power.
 */
#include "cli/render/transfer_curve.h"

#include "cli/render/level_trace.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace Vexa::render {

std::vector<CurvePoint> measure_transfer_curve(PluginRack& rack, double sample_rate, int block, const CurveSweep& sweep)
{
  if (!(sweep.step_db > 0) || block < 1) {
    throw std::invalid_argument("a curve sweep needs a positive step and block size");
  }
  const auto period = std::max<std::int64_t>(2, std::llround(sample_rate / sweep.frequency));
  const std::int64_t settle = std::llround(sweep.settle_seconds * sample_rate);
  // Integer division drops the incomplete period first: 0.25 s at 44100 Hz is 11025 samples, and a
  // period of 44 leaves 250 * 44 = 11000.
  const std::int64_t measure =
      std::max<std::int64_t>(period, std::llround(sweep.measure_seconds * sample_rate) / period * period);
  const double w = 2.0 * std::numbers::pi / static_cast<double>(period);

  std::vector<double> in(static_cast<std::size_t>(block));
  std::vector<double> out(static_cast<std::size_t>(block));
  const double* in_ptr[1] = {in.data()};
  double* out_ptr[1] = {out.data()};

  std::vector<CurvePoint> curve;
  std::int64_t n = 0;  // running sample index: the phase carries over from level to level
  // The small addend keeps rounding in the division from losing the last level: -80 to 0 in steps
  // of 1 gives 81 points.
  const int steps = static_cast<int>(std::floor((sweep.to_db - sweep.from_db) / sweep.step_db + 1e-9));
  for (int k = 0; k <= steps; ++k) {
    const double level = sweep.from_db + k * sweep.step_db;
    const double amplitude = std::sqrt(2.0) * std::pow(10.0, level / 20.0);
    double sum = 0;
    for (std::int64_t done = 0; done < settle + measure;) {
      const int frames = static_cast<int>(std::min<std::int64_t>(block, settle + measure - done));
      for (int i = 0; i < frames; ++i) {
        in[static_cast<std::size_t>(i)] = amplitude * std::sin(w * static_cast<double>((n + i) % period));
      }
      rack.process(in_ptr, out_ptr, frames);
      for (int i = 0; i < frames; ++i) {
        // Settling may end inside a block, so the test is made per sample.
        if (done + i >= settle) {
          sum += out[static_cast<std::size_t>(i)] * out[static_cast<std::size_t>(i)];
        }
      }
      done += frames;
      n += frames;
    }
    curve.push_back({level, power_db(sum / static_cast<double>(measure))});
  }
  return curve;
}

}  // namespace Vexa::render
