#pragma once

// The static transfer curve of a plug-in, measured through the plug-in itself: a steady
// sine is held at each input level long enough for the detector to settle, then the
// output's RMS is measured over a whole number of periods.
//
// Levels are RMS levels in dBFS: 10·log10(mean square), so a sine at 0 dB has a peak of
// √2. This is the scale the expander's threshold (a mean-square power) is set on, so the
// knee of the measured curve sits at the threshold.

#include "cli/render/plugin_rack.h"

#include <vector>

namespace Vexa::render {

struct CurvePoint
{
  double input_db = 0;
  double output_db = 0;
};

struct CurveSweep
{
  double from_db = -80;
  double to_db = 0;
  double step_db = 1;           // > 0
  double settle_seconds = 0.5;  // per level, before measuring
  double measure_seconds = 0.25;
  double frequency = 1000;  // Hz; rounded to a whole number of samples per period
};

/// Sweeps the levels upwards through the first instance of `rack` (the level changes
/// with the sine's phase kept continuous). Throws std::runtime_error when processing fails.
std::vector<CurvePoint> measure_transfer_curve(PluginRack& rack, double sample_rate, int block,
                                               const CurveSweep& sweep = {});

}  // namespace Vexa::render
