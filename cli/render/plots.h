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

/// Two panels over time: input and output envelopes (short-window RMS, dBFS), and the
/// gain change, output − input in dB (drawn where the input is above −100 dBFS).
/// Both traces must use the same window. Throws std::runtime_error "cannot write PATH: REASON".
void write_levels_png(const std::filesystem::path& path, const LevelTrace& input, const LevelTrace& output,
                      const std::string& title, const std::string& subtitle);

/// Frees cairo's and fontconfig's process-wide caches. Call once, at the end of a program
/// that drew pictures, when nothing else uses cairo or fontconfig any more (it keeps leak
/// checkers quiet about caches that live until exit).
void release_font_caches();

}  // namespace Vexa::render
