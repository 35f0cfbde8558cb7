#pragma once

// Audio files through libsndfile: reading and writing interleaved frames as 64-bit floats
// (full scale = ±1.0). Which format an output gets is output_format.h's job.

#include "cli/render/output_format.h"

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  /// False when the header gives no length (an Ogg file whose end cannot be read, a
  /// stream): `frames` and `promised_frames` are then 0.
  bool length_known = true;
  /// False for a pipe: its length is what the header says, unchecked.
  bool seekable = true;
  int format = 0;
};

/// What a file says besides its samples, as far as libsndfile carries it: the texts of
/// its string API (title, artist, ...: WAV LIST INFO, AIFF, FLAC and Ogg comments), cue
/// points with their labels, and the broadcast chunk (its time reference places the file
/// on a timeline). The render keeps the rate and the length, so all of it stays true.
struct AudioMetadata
{
  std::vector<std::pair<int, std::string>> strings;  // SF_STR_* and its text
  std::vector<SF_CUE_POINT> cues;
  /// The cue points have labels (a WAV "labl" chunk): libsndfile reads and writes none.
  bool cue_labels = false;
  /// The broadcast (BWF "bext") chunk as libsndfile's SF_BROADCAST_INFO_VAR gives it.
  std::optional<std::vector<char>> broadcast;
  bool empty() const noexcept { return strings.empty() && cues.empty() && !cue_labels && !broadcast; }
};

/// "title", "artist", ... for SF_STR_* values.
std::string string_name(int sf_str);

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
  /// What the file carries besides its samples (read at open).
  const AudioMetadata& metadata() const noexcept { return meta; }
  /// Reads up to `frames` interleaved frames into `out` (frames × channels doubles);
  /// returns the number read, 0 at the end. A compressed file (FLAC, Ogg) that is cut
  /// short or damaged ends where decoding fails: what decoded is returned, and
  /// decoding_failed() says so. Throws std::runtime_error on other read errors.
  std::int64_t read(double* out, std::int64_t frames);
  /// True once a read ended early because the data stopped decoding.
  bool decoding_failed() const noexcept { return broken; }

private:
  SNDFILE* file = nullptr;
  AudioInfo file_info;
  AudioMetadata meta;
  std::string name;
  bool broken = false;
};

/// How an AudioWriter writes, besides the format.
struct WriteOptions
{
  /// The file as messages name it (OUTPUT, not the temporary file written); empty: the path.
  std::string name;
  /// TPDF dither of one step peak before the samples are rounded, when this is the
  /// output's integer depth (see dither_bits_for); 0 for none. The noise comes from a
  /// fixed seed: renders repeat.
  int dither_bits = 0;
};

/// An output file being written; "-" writes standard output when it is a file or a pipe
/// (a terminal is refused). libsndfile writes to a pipe only containers it never has to
/// seek back in (Ogg), so the renderer spools the others (see renderer.cpp). Integer encodings clip at
/// full scale (libsndfile's clipping mode) and count how many samples needed it. Throws std::runtime_error
/// "cannot write PATH: REASON" when the file cannot be created or written.
class AudioWriter
{
public:
  AudioWriter(const std::filesystem::path& path, int format, double sample_rate, int channels,
              const WriteOptions& options = {});
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;
  /// Closes the file if close() was not called (errors are then lost).
  ~AudioWriter();

  /// Gives the file what it can hold of `metadata` (before the first write); returns what
  /// it could not hold, e.g. {"title", "2 cue points", "broadcast info (bext)"}.
  std::vector<std::string> keep_metadata(const AudioMetadata& metadata);

  void write(const double* interleaved, std::int64_t frames);
  /// Flushes and closes; throws when that fails.
  void close();
  /// Samples beyond ±1.0 written to an integer encoding so far.
  std::int64_t clipped_samples() const noexcept { return clipped; }

private:
  SNDFILE* file = nullptr;
  int format = 0;
  int channels = 0;
  bool clips = false;
  std::int64_t clipped = 0;
  std::string name;
  double steps = 0;               // integer PCM: the steps from 0 to full scale; else 0
  bool dither = false;            // TPDF dither before the rounding
  std::uint64_t noise_state = 0;  // the dither's generator
  std::vector<double> rounded;    // the samples on the integer grid, for libsndfile
};

/// The integer depth of an encoding (8, 16, 24, 32; u-law 14 and A-law 13, what they
/// decode to); 0 for floating point and lossy encodings, which keep more than any.
int integer_bits(int format);

/// The depth of a plain integer PCM encoding (8, 16, 24, 32); 0 for every other.
int pcm_bits(int format);

/// The depth at which a render from `input_format` into `output_format` is dithered: the
/// output's integer depth when it keeps fewer bits than the input has (24-bit or float into
/// 16-bit, float into 24-bit, ...), else 0 (float output, equal or deeper integer output).
int dither_bits_for(int input_format, int output_format);

}  // namespace Vexa::render
