#pragma once

// The output's format: libsndfile's format word (container | encoding) from the --format
// syntax, OUTPUT's file name and the input's format, and what libsndfile can write.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Vexa::render {

/// "WAV float32", "FLAC pcm24", "Ogg vorbis", ... for messages and reports.
std::string describe_format(int format);

/// The output format for `format_text`, given the input's format word.
///   CONTAINER[:ENCODING] or ENCODING alone (the container is kept)
///   containers: wav, aiff, flac, ogg, w64, rf64, caf, au; encodings: pcm8, pcm16, pcm24,
///   pcm32, float32, float64, vorbis, opus, mp3.
/// A container alone keeps the input's encoding when the container can hold it, else takes
/// the container's usual one (wav/aiff float32, flac pcm24, ogg vorbis). Case-insensitive.
/// Throws std::invalid_argument with a one-line message for an unknown word or a pair that
/// libsndfile cannot write (e.g. "flac:float32").
int parse_output_format(std::string_view format_text, int input_format);

/// A parsed --format: a container and/or an encoding (0 when not given).
struct FormatRequest
{
  int container = 0;
  int encoding = 0;
};

/// Parses --format CONTAINER[:ENCODING] or ENCODING (see parse_output_format). Throws
/// std::invalid_argument for an unknown word or a pair libsndfile cannot write.
FormatRequest parse_format_request(std::string_view format_text);

/// The container OUTPUT's extension names (case-insensitive: wav, aif/aiff, flac,
/// ogg/oga/opus, w64, rf64, caf, au, ... the ones libsndfile writes); nullopt for a name
/// without extension and for "-". Throws std::invalid_argument for an extension no
/// container has (".mp4", ".xyz").
std::optional<int> container_for_name(const std::filesystem::path& output);

/// The output format and what to say about it.
struct FormatChoice
{
  int format = 0;
  std::string note;  // non-empty when the input's encoding could not be kept
};

/// The output's format from OUTPUT's name, --format (may be empty) and the input's format:
///   container: --format's, else the one OUTPUT's extension names, else the input's; a
///     --format container that contradicts the extension is refused;
///   encoding: --format's, else the input's when the container holds it, else the nearest
///     one it holds (the note says so);
///   float samples in a WAV made from a non-WAV input get the extensible header (sox
///     expects it); a WAV input keeps its own kind of header.
/// Throws std::invalid_argument with a one-line message for every refusal.
FormatChoice choose_output_format(const std::filesystem::path& output, std::string_view format_text, int input_format);

/// "float32", "pcm24", "vorbis": the encoding part of describe_format.
std::string encoding_name(int format);

/// True when the container of `format` holds 32-bit float samples.
bool holds_float(int format);

/// True for lossy encodings (Vorbis, Opus, MPEG).
bool is_lossy_format(int format);

/// True when libsndfile writes `format` as it goes, never seeking back to fix a header
/// (Ogg); the others need a file (FLAC rewrites its STREAMINFO at the end).
bool can_stream(int format);

/// True when libsndfile can write `format` with this rate and channel count.
bool can_write(int format, double sample_rate, int channels);

/// True for integer PCM encodings (output is clipped to full scale there).
bool is_integer_format(int format);

}  // namespace Vexa::render
