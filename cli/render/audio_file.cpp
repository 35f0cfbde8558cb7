#include "cli/render/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace Vexa::render {

namespace {

struct Named
{
  const char* name;
  int code;
};

constexpr std::array<Named, 8> containers{{
    {"wav", SF_FORMAT_WAV},
    {"aiff", SF_FORMAT_AIFF},
    {"flac", SF_FORMAT_FLAC},
    {"ogg", SF_FORMAT_OGG},
    {"w64", SF_FORMAT_W64},
    {"rf64", SF_FORMAT_RF64},
    {"caf", SF_FORMAT_CAF},
    {"au", SF_FORMAT_AU},
}};

constexpr std::array<Named, 9> encodings{{
    {"pcm16", SF_FORMAT_PCM_16},
    {"pcm24", SF_FORMAT_PCM_24},
    {"pcm32", SF_FORMAT_PCM_32},
    {"float32", SF_FORMAT_FLOAT},
    {"float64", SF_FORMAT_DOUBLE},
    {"vorbis", SF_FORMAT_VORBIS},
    {"pcm8", SF_FORMAT_PCM_S8},
    {"opus", SF_FORMAT_OPUS},
    {"mp3", SF_FORMAT_MPEG_LAYER_III},
}};

// File name extensions (lower case) and their containers: the ones libsndfile writes.
constexpr std::array<Named, 30> extensions{{
    {"wav", SF_FORMAT_WAV},     {"wave", SF_FORMAT_WAV},  {"aif", SF_FORMAT_AIFF},  {"aiff", SF_FORMAT_AIFF},
    {"aifc", SF_FORMAT_AIFF},   {"flac", SF_FORMAT_FLAC}, {"ogg", SF_FORMAT_OGG},   {"oga", SF_FORMAT_OGG},
    {"opus", SF_FORMAT_OGG},    {"w64", SF_FORMAT_W64},   {"rf64", SF_FORMAT_RF64}, {"caf", SF_FORMAT_CAF},
    {"au", SF_FORMAT_AU},       {"snd", SF_FORMAT_AU},    {"paf", SF_FORMAT_PAF},   {"svx", SF_FORMAT_SVX},
    {"nist", SF_FORMAT_NIST},   {"sph", SF_FORMAT_NIST},  {"voc", SF_FORMAT_VOC},   {"sf", SF_FORMAT_IRCAM},
    {"ircam", SF_FORMAT_IRCAM}, {"mat", SF_FORMAT_MAT5},  {"pvf", SF_FORMAT_PVF},   {"xi", SF_FORMAT_XI},
    {"htk", SF_FORMAT_HTK},     {"sds", SF_FORMAT_SDS},   {"avr", SF_FORMAT_AVR},   {"wve", SF_FORMAT_WVE},
    {"mpc", SF_FORMAT_MPC2K},   {"mp3", SF_FORMAT_MPEG},
}};

/// How much of the signal an encoding keeps, for choosing the nearest one a container
/// holds: higher keeps more. Lossy encodings decode to floating point and rank with it.
int fidelity(int encoding)
{
  switch (encoding) {
    case SF_FORMAT_DOUBLE: return 7;
    case SF_FORMAT_FLOAT: return 6;
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_III: return 5;
    case SF_FORMAT_PCM_32: return 4;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_16: return 2;
    default: return 1;
  }
}

constexpr std::array<int, 13> kEncodingsByFidelity{
    SF_FORMAT_DOUBLE, SF_FORMAT_FLOAT, SF_FORMAT_PCM_32,         SF_FORMAT_PCM_24, SF_FORMAT_PCM_16,
    SF_FORMAT_VORBIS, SF_FORMAT_OPUS,  SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8,
    SF_FORMAT_ULAW,   SF_FORMAT_ALAW,  SF_FORMAT_DPCM_16};

bool same_family(int a, int b)
{
  const auto family = [](int c) { return c == SF_FORMAT_WAVEX ? SF_FORMAT_WAV : c; };
  return family(a) == family(b);
}

std::string lower(std::string_view text)
{
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

const Named* find(std::string_view word, const auto& table)
{
  for (const Named& n : table) {
    if (word == n.name) {
      return &n;
    }
  }
  return nullptr;
}

int usual_encoding(int container)
{
  switch (container) {
    case SF_FORMAT_FLAC: return SF_FORMAT_PCM_24;
    case SF_FORMAT_OGG: return SF_FORMAT_VORBIS;
    case SF_FORMAT_MPEG: return SF_FORMAT_MPEG_LAYER_III;
    default: return SF_FORMAT_FLOAT;
  }
}

/// The frames a WAV or AIFF header promises when the file is shorter than that (libsndfile
/// then reports only what is there, and says so in its log), else `frames`.
std::int64_t promised_frames(sf_private_tag* file, std::int64_t frames)
{
  std::string log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  log.resize(std::strlen(log.c_str()));
  long long n = 0;
  long long m = 0;
  // AIFF: "Frame count read from 'COMM' chunk (10000) not equal to frame count ..."
  if (const std::size_t at = log.find("Frame count read from 'COMM' chunk (");
      at != std::string::npos && std::sscanf(log.c_str() + at, "Frame count read from 'COMM' chunk (%lld)", &n) == 1 &&
      n > frames) {
    return n;
  }
  // WAV, W64, RF64: "data : 20000 (should be 4000)", in bytes.
  for (std::size_t at = log.find("data : "); at != std::string::npos; at = log.find("data : ", at + 1)) {
    if (std::sscanf(log.c_str() + at, "data : %lld (should be %lld)", &n, &m) == 2 && m > 0 && n > m && frames > 0) {
      return static_cast<std::int64_t>(static_cast<long double>(frames) * n / m);
    }
  }
  return frames;
}

bool format_ok(int format)
{
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = format;
  return sf_format_check(&info) != 0;
}

}  // namespace

std::string describe_format(int format)
{
  const int major = format & SF_FORMAT_TYPEMASK;
  const int minor = format & SF_FORMAT_SUBMASK;
  std::string text;
  switch (major) {
    case SF_FORMAT_WAV: text = "WAV"; break;
    case SF_FORMAT_AIFF: text = "AIFF"; break;
    case SF_FORMAT_FLAC: text = "FLAC"; break;
    case SF_FORMAT_OGG: text = "Ogg"; break;
    case SF_FORMAT_W64: text = "W64"; break;
    case SF_FORMAT_RF64: text = "RF64"; break;
    case SF_FORMAT_AU: text = "AU"; break;
    case SF_FORMAT_CAF: text = "CAF"; break;
    case SF_FORMAT_WAVEX: text = "WAV"; break;
    case SF_FORMAT_MPEG: text = "MPEG"; break;
    default: text = "audio"; break;
  }
  for (const Named& e : encodings) {
    if (e.code == minor) {
      return text + " " + e.name;
    }
  }
  switch (minor) {
    case SF_FORMAT_PCM_U8: return text + " pcm8u";
    case SF_FORMAT_ULAW: return text + " u-law";
    case SF_FORMAT_ALAW: return text + " a-law";
    case SF_FORMAT_OPUS: return text + " opus";
    default: return text;
  }
}

FormatRequest parse_format_request(std::string_view format_text)
{
  const std::string s = lower(format_text);
  const std::size_t colon = s.find(':');
  const std::string first = s.substr(0, colon);
  const std::string second = colon == std::string::npos ? std::string() : s.substr(colon + 1);
  const auto bad = [&](const std::string& why) {
    return std::invalid_argument("--format " + std::string(format_text) + ": " + why +
                                 " (use CONTAINER[:ENCODING] with wav, aiff, flac, ogg, w64, rf64, caf, au and pcm16, "
                                 "pcm24, pcm32, float32, float64, vorbis, opus; e.g. wav:float32)");
  };
  FormatRequest request;
  if (const Named* c = find(first, containers)) {
    request.container = c->code;
    if (colon != std::string::npos) {
      const Named* e = find(second, encodings);
      if (!e) {
        throw bad("unknown encoding \"" + second + "\"");
      }
      request.encoding = e->code;
    }
  } else if (const Named* e = find(first, encodings); e && colon == std::string::npos) {
    request.encoding = e->code;
  } else {
    throw bad("unknown container \"" + first + "\"");
  }
  if (request.container != 0 && request.encoding != 0 && !format_ok(request.container | request.encoding)) {
    throw bad(describe_format(request.container | request.encoding) + " cannot be written");
  }
  return request;
}

std::string encoding_name(int format)
{
  const std::string text = describe_format(format);
  const std::size_t space = text.find(' ');
  return space == std::string::npos ? text : text.substr(space + 1);
}

int parse_output_format(std::string_view format_text, int input_format)
{
  FormatRequest request = parse_format_request(format_text);
  if (request.container == 0) {
    request.container = input_format & SF_FORMAT_TYPEMASK;
  }
  if (request.encoding == 0) {
    const int kept = input_format & SF_FORMAT_SUBMASK;
    request.encoding = format_ok(request.container | kept) ? kept : usual_encoding(request.container);
  }
  const int format = request.container | request.encoding;
  if (!format_ok(format)) {
    throw std::invalid_argument("--format " + std::string(format_text) + ": " + describe_format(format) +
                                " cannot be written");
  }
  return format;
}

std::optional<int> container_for_name(const std::filesystem::path& output)
{
  if (output == "-") {
    return std::nullopt;
  }
  const std::string ext = output.extension().string();
  if (ext.size() < 2) {
    return std::nullopt;
  }
  const std::string word = lower(ext.substr(1));
  if (const Named* n = find(word, extensions)) {
    return n->code;
  }
  throw std::invalid_argument("OUTPUT " + output.string() + ": no audio container has the extension \"" + ext +
                              "\" (use .wav, .aiff, .flac, .ogg, .w64, .rf64, .caf, ... or --format)");
}

FormatChoice choose_output_format(const std::filesystem::path& output, std::string_view format_text, int input_format)
{
  const FormatRequest request = format_text.empty() ? FormatRequest{} : parse_format_request(format_text);
  const std::optional<int> named = container_for_name(output);
  const int input_container = input_format & SF_FORMAT_TYPEMASK;
  const int input_encoding = input_format & SF_FORMAT_SUBMASK;
  if (named && request.container != 0 && !same_family(*named, request.container)) {
    throw std::invalid_argument("--format " + std::string(format_text) + " contradicts OUTPUT " + output.string() +
                                ", a " + describe_format(*named) + " name (give OUTPUT the extension of the " +
                                "container, or give --format only an encoding)");
  }
  int container = request.container != 0 ? request.container : named ? *named : input_container;
  // Keep the input's own kind of WAV header (plain or extensible) when it is a WAV too.
  if (container == SF_FORMAT_WAV && input_container == SF_FORMAT_WAVEX) {
    container = SF_FORMAT_WAVEX;
  }
  FormatChoice choice;
  int encoding = request.encoding;
  if (encoding == 0 && named && lower(output.extension().string()) == ".opus") {
    encoding = SF_FORMAT_OPUS;  // an Ogg file, named for its encoding
  }
  if (encoding == 0) {
    if (format_ok(container | input_encoding)) {
      encoding = input_encoding;
    } else {
      // The nearest the container holds: the least step down from the input's fidelity,
      // else the least step up.
      int best = 0;
      int best_distance = 1 << 20;
      for (const int e : kEncodingsByFidelity) {
        if (!format_ok(container | e)) {
          continue;
        }
        const int d = fidelity(e) - fidelity(input_encoding);
        const int distance = d <= 0 ? -2 * d : 2 * d + 1;
        if (distance < best_distance) {
          best = e;
          best_distance = distance;
        }
      }
      encoding = best != 0 ? best : usual_encoding(container);
      choice.note = describe_format(container) + " holds no " + encoding_name(input_format) + " samples; writing " +
                    encoding_name(container | encoding);
    }
  }
  // Float samples in a new WAV file get the extensible header that readers such as sox
  // expect for them; a WAV input keeps its own kind.
  if (container == SF_FORMAT_WAV && input_container != SF_FORMAT_WAV &&
      (encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE)) {
    container = SF_FORMAT_WAVEX;
  }
  choice.format = container | encoding;
  if (!format_ok(choice.format)) {
    throw std::invalid_argument(describe_format(choice.format) + " cannot be written" +
                                (format_text.empty() ? "" : " (--format " + std::string(format_text) + ")"));
  }
  return choice;
}

bool holds_float(int format) { return format_ok((format & SF_FORMAT_TYPEMASK) | SF_FORMAT_FLOAT); }

bool is_lossy_format(int format)
{
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III: return true;
    default: return false;
  }
}

bool can_write(int format, double sample_rate, int channels)
{
  SF_INFO info{};
  info.samplerate = static_cast<int>(sample_rate);
  info.channels = channels;
  info.format = format;
  return sf_format_check(&info) != 0;
}

bool is_integer_format(int format)
{
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32: return true;
    default: return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
  }
}

AudioReader::AudioReader(const std::filesystem::path& path)
  : name(path == kStandardStream ? "standard input" : path.string())
{
  std::error_code ec;
  if (path != kStandardStream && std::filesystem::is_directory(path, ec)) {
    throw std::runtime_error("cannot read " + name + ": it is a directory");
  }
  SF_INFO info{};
  file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    std::string reason = sf_strerror(nullptr);
    if (path != kStandardStream && !std::filesystem::exists(path, ec)) {
      reason = "no such file";
    }
    throw std::runtime_error("cannot read " + name + ": " + reason);
  }
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(file);
    file = nullptr;
    throw std::runtime_error("cannot read " + name + ": no audio channels");
  }
  file_info.sample_rate = info.samplerate;
  file_info.channels = info.channels;
  file_info.seekable = info.seekable != 0;
  file_info.frames = info.frames;
  file_info.promised_frames = promised_frames(file, info.frames);
  file_info.format = info.format;
}

AudioReader::~AudioReader()
{
  if (file) {
    sf_close(file);
  }
}

std::int64_t AudioReader::read(double* out, std::int64_t frames)
{
  const sf_count_t got = sf_readf_double(file, out, frames);
  if (got < frames && sf_error(file) != SF_ERR_NO_ERROR) {
    throw std::runtime_error("cannot read " + name + ": " + sf_strerror(file));
  }
  return got;
}

bool can_stream(int format)
{
  const int container = format & SF_FORMAT_TYPEMASK;
  return container == SF_FORMAT_FLAC || container == SF_FORMAT_OGG;
}

AudioWriter::AudioWriter(const std::filesystem::path& path, int format, double sample_rate, int channel_count)
  : channels(channel_count),
    clips(is_integer_format(format)),
    name(path == kStandardStream ? "standard output" : path.string())
{
  if (path == kStandardStream) {
    // libsndfile writes a pipe only for containers without a header to fix up at the end.
    struct stat out
    {};
    if (::isatty(STDOUT_FILENO)) {
      throw std::runtime_error("cannot write audio to standard output: it is a terminal (redirect it or name a file)");
    }
    if (::fstat(STDOUT_FILENO, &out) == 0 && !S_ISREG(out.st_mode) && !can_stream(format)) {
      throw std::runtime_error("cannot write " + describe_format(format) +
                               " to standard output through a pipe: not supported (FLAC and Ogg go through a "
                               "pipe: --format flac or --format ogg)");
    }
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(sample_rate);
  info.channels = channel_count;
  info.format = format;
  if (!sf_format_check(&info)) {
    throw std::runtime_error("cannot write " + name + ": " + describe_format(format) + " does not take " +
                             std::to_string(channel_count) + " channels at " + std::to_string(info.samplerate) + " Hz");
  }
  file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    throw std::runtime_error("cannot write " + name + ": " + sf_strerror(nullptr));
  }
  // No PEAK chunk: it carries a time stamp, and two renders of the same input with the
  // same settings are to give identical files.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  if (clips) {
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  }
}

AudioWriter::~AudioWriter()
{
  if (file) {
    sf_close(file);
  }
}

void AudioWriter::write(const double* interleaved, std::int64_t frames)
{
  if (clips) {
    const std::int64_t n = frames * channels;
    for (std::int64_t i = 0; i < n; ++i) {
      if (interleaved[i] > 1.0 || interleaved[i] < -1.0) {
        ++clipped;
      }
    }
  }
  if (sf_writef_double(file, interleaved, frames) != frames) {
    throw std::runtime_error("cannot write " + name + ": " + sf_strerror(file));
  }
}

void AudioWriter::close()
{
  if (!file) {
    return;
  }
  sf_write_sync(file);
  const int r = sf_close(file);
  file = nullptr;
  if (r != 0) {
    throw std::runtime_error("cannot write " + name + ": " + sf_error_number(r));
  }
}

}  // namespace Vexa::render
