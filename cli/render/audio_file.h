#pragma once

// Audio files through libsndfile: reading and writing interleaved frames as 64-bit floats
// (full scale = ±1.0). Which format an output gets is output_format.h's job.

#include "cli/render/output_format.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sf_private_tag;

namespace Vexa::render {

/// The name that stands for standard input (INPUT) or standard output (OUTPUT).
inline const std::filesystem::path kStandardStream = "-";

/// What a file holds. `format` is libsndfile's format word (container | encoding).
struct AudioInfo
{
  double sample_rate = 0;
  int channels = 0;
  std::int64_t frames = 0;
  /// What the header promises: more than `frames` for a WAV or AIFF file cut short.
  std::int64_t promised_frames = 0;
  /// False for a pipe: its length is what the header says, unchecked.
  bool seekable = true;
  int format = 0;
};

/// An open input file; "-" reads standard input (WAV and Ogg come through a pipe; FLAC
/// does not, libsndfile loses sync). Throws std::runtime_error "cannot read PATH: REASON"
/// when the file is missing, unreadable or not audio libsndfile knows.
class AudioReader
{
public:
  explicit AudioReader(const std::filesystem::path& path);
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;
  ~AudioReader();

  const AudioInfo& info() const noexcept { return file_info; }
  /// Reads up to `frames` interleaved frames into `out` (frames × channels doubles);
  /// returns the number read, 0 at the end. Throws std::runtime_error on a read error.
  std::int64_t read(double* out, std::int64_t frames);

private:
  sf_private_tag* file = nullptr;
  AudioInfo file_info;
  std::string name;
};

/// An output file being written; "-" writes standard output (a redirect to a file takes
/// any format, a pipe FLAC and Ogg only; a terminal is refused). Integer encodings clip at
/// full scale (libsndfile's clipping mode) and count how many samples needed it. Throws std::runtime_error
/// "cannot write PATH: REASON" when the file cannot be created or written.
class AudioWriter
{
public:
  AudioWriter(const std::filesystem::path& path, int format, double sample_rate, int channels);
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;
  /// Closes the file if close() was not called (errors are then lost).
  ~AudioWriter();

  void write(const double* interleaved, std::int64_t frames);
  /// Flushes and closes; throws when that fails.
  void close();
  /// Samples beyond ±1.0 written to an integer encoding so far.
  std::int64_t clipped_samples() const noexcept { return clipped; }

private:
  sf_private_tag* file = nullptr;
  int channels = 0;
  bool clips = false;
  std::int64_t clipped = 0;
  std::string name;
};

}  // namespace Vexa::render
