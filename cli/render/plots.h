#pragma once

// The report pictures, drawn with cairo and written as PNG (through a temporary file
// renamed into place). Levels are in dBFS; see transfer_curve.h and level_trace.h for
// how they are measured.

#include "cli/render/level_trace.h"
#include "cli/render/transfer_curve.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Vexa::render {

/// Output level against input level, with a unity line, a 1:1 grid and, when given, the
/// threshold marked. `title` names the plug-in, `subtitle` the settings.
/// Throws std::runtime_error "cannot write PATH: REASON".
void write_transfer_curve_png(const std::filesystem::path& path, const std::vector<CurvePoint>& curve,
                              std::optional<double> threshold_db, const std::string& title,
                              const std::string& subtitle);

/// One output drawn in a levels picture, with its legend text.
struct LevelSeries
{
  std::string name;
  const LevelTrace* trace = nullptr;
};

/// Two panels over time: the input's and the outputs' levels (short-window RMS, dBFS; a
/// long file as its envelope per pixel column), the threshold when given, and the gain
/// change, output − input in dB (drawn where the input is above −100 dBFS). One or two
/// outputs; all traces must use the same window. The subtitle wraps into two lines, and
/// is shortened beyond. Throws std::runtime_error "cannot write PATH: REASON".
void write_levels_png(const std::filesystem::path& path, const LevelTrace& input,
                      const std::vector<LevelSeries>& outputs, std::optional<double> threshold_db,
                      const std::string& title, const std::string& subtitle);
/// The same with one output named "output" and no threshold.
void write_levels_png(const std::filesystem::path& path, const LevelTrace& input, const LevelTrace& output,
                      const std::string& title, const std::string& subtitle);

/// Frees cairo's and fontconfig's process-wide caches. Call once, at the end of a program
/// that drew pictures, when nothing else uses cairo or fontconfig any more (it keeps leak
/// checkers quiet about caches that live until exit).
void release_font_caches();

}  // namespace Vexa::render
