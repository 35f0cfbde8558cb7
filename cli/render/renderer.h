#pragma once

// Rendering an audio file through a VST3 plug-in: the whole file is fed in blocks of the
// maximum block size, through one instance taking every channel or one per channel (see
// plugin_rack.h), optionally keyed from a second file, and the output is written in the
// input's format (or the one asked for) through a temporary file that is renamed over
// OUTPUT only when complete.
//
// Latency: for a plug-in reporting L > 0 frames, the first L output frames are dropped
// and L zero frames are fed after the input, so the output lines up with the input and
// has the same length. Nothing else is drained: no tail is rendered.

#include "cli/render/audio_file.h"
#include "cli/render/level_trace.h"
#include "cli/render/plugin_rack.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Vexa::render {

struct RenderOptions
{
  std::filesystem::path bundle;
  /// --class NAME (empty: the rack's default for the file), --dual-mono.
  std::string class_name;
  bool dual_mono = false;
  /// --sidechain FILE: the key, read beside the input frame by frame. Its rate must be the
  /// input's (cli::UsageError otherwise); a shorter key goes on as silence (said through
  /// warn), the frames of a longer one past the input's end are not read.
  std::optional<std::filesystem::path> sidechain;
  Settings settings;
  int block = 512;
  hosting::Precision precision = hosting::Precision::Float64;
  bool precision_given = false;
  /// --format text, resolved against the input's format; empty keeps the input's.
  std::string format;
  /// Write the settings used (after they were applied) as a .vstpreset ("-": standard output).
  std::optional<std::filesystem::path> save_state;
  /// No TPDF dither when an integer output keeps fewer bits than the input.
  bool no_dither = false;
  /// Keep 10 ms level traces of input and output in the result.
  bool trace_levels = false;
  Warn warn;
  /// Called after every block with the input frames done, the total (0 when unknown) and
  /// the input's rate.
  std::function<void(std::int64_t done, std::int64_t total, double sample_rate)> progress;
};

/// The most channels a render keeps level traces of one by one.
inline constexpr int kMaxChannelTraces = 8;

struct RenderResult
{
  AudioInfo input;
  int output_format = 0;
  std::string plugin_name;
  std::string settings;                // what was applied, for titles and reports
  std::string values;                  // every setting as the plug-in shows it (values_in_force)
  std::optional<double> threshold_db;  // the Threshold in force, when the plug-in has one
  hosting::Precision precision = hosting::Precision::Float64;
  std::uint32_t latency = 0;
  std::int64_t clipped = 0;      // samples clipped at full scale (integer output)
  int dither_bits = 0;           // the depth the output was dithered at; 0 for none
  std::int64_t frames_read = 0;  // input frames there were (fewer than input.frames for a truncated file)
  double audio_seconds = 0;
  double setup_seconds = 0;   // loading the module, creating and configuring the instances
  double loop_seconds = 0;    // reading, processing and writing
  double plugin_seconds = 0;  // inside the plug-ins' process calls
  std::optional<LevelTrace> input_levels;
  std::optional<LevelTrace> output_levels;
  /// Per channel, for a file of 2 to kMaxChannelTraces channels (trace_levels).
  std::vector<LevelTrace> channel_input_levels;
  std::vector<LevelTrace> channel_output_levels;
  bool linked = false;  // one instance took every channel
  int key_channels = 0;

  /// Audio seconds rendered per second of the render loop.
  double realtime_factor() const { return loop_seconds > 0 ? audio_seconds / loop_seconds : 0.0; }
};

/// Renders INPUT to OUTPUT in the format choose_output_format picks for OUTPUT's name and
/// --format. Throws std::runtime_error with a one-line message (no program prefix) for
/// every refusal; INPUT is never written and OUTPUT is left as it was: OUTPUT equal to
/// INPUT (same device and inode), an unreadable or non-audio input, an output directory
/// that does not exist, a read-only OUTPUT, a format that cannot be written, any plug-in
/// or settings error, a read or write failure. Warns (options.warn) when the input's
/// encoding cannot be kept and when the input is shorter than its header says.
RenderResult render_file(const std::filesystem::path& input, const std::filesystem::path& output,
                         const RenderOptions& options);

/// The rack `options` ask for (bundle, class, block, precision, dual mono) at `sample_rate`
/// for `channels` channels, without a side-chain: what render_file runs (adding the key's
/// channels), and what the commands that only list, save or measure load.
RackConfig rack_config(const RenderOptions& options, double sample_rate, int channels);

}  // namespace Vexa::render
