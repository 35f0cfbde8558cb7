#include "cli/render/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace Vexa::render {

namespace {

struct Named
{
  const char* name;
  int code;
};

constexpr std::array<Named, 4> containers{{
    {"wav", SF_FORMAT_WAV},
    {"aiff", SF_FORMAT_AIFF},
    {"flac", SF_FORMAT_FLAC},
    {"ogg", SF_FORMAT_OGG},
}};

constexpr std::array<Named, 7> encodings{{
    {"pcm16", SF_FORMAT_PCM_16},
    {"pcm24", SF_FORMAT_PCM_24},
    {"pcm32", SF_FORMAT_PCM_32},
    {"float32", SF_FORMAT_FLOAT},
    {"float64", SF_FORMAT_DOUBLE},
    {"vorbis", SF_FORMAT_VORBIS},
    {"pcm8", SF_FORMAT_PCM_S8},
}};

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
    default: return SF_FORMAT_FLOAT;
  }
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

int parse_output_format(std::string_view format_text, int input_format)
{
  const std::string s = lower(format_text);
  const std::size_t colon = s.find(':');
  const std::string first = s.substr(0, colon);
  const std::string second = colon == std::string::npos ? std::string() : s.substr(colon + 1);
  const auto bad = [&](const std::string& why) {
    return std::invalid_argument("--format " + std::string(format_text) + ": " + why +
                                 " (use CONTAINER[:ENCODING] with wav, aiff, flac, ogg and pcm16, pcm24, pcm32, "
                                 "float32, float64, vorbis; e.g. wav:float32)");
  };

  int container = input_format & SF_FORMAT_TYPEMASK;
  int encoding = 0;
  if (const Named* c = find(first, containers)) {
    container = c->code;
    if (colon != std::string::npos) {
      const Named* e = find(second, encodings);
      if (!e) {
        throw bad("unknown encoding \"" + second + "\"");
      }
      encoding = e->code;
    }
  } else if (const Named* e = find(first, encodings); e && colon == std::string::npos) {
    encoding = e->code;
  } else {
    throw bad("unknown container \"" + first + "\"");
  }

  if (encoding == 0) {
    const int kept = input_format & SF_FORMAT_SUBMASK;
    encoding = format_ok(container | kept) ? kept : usual_encoding(container);
  }
  const int format = container | encoding;
  if (!format_ok(format)) {
    throw bad(describe_format(format) + " cannot be written");
  }
  return format;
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

AudioReader::AudioReader(const std::filesystem::path& path) : name(path.string())
{
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw std::runtime_error("cannot read " + name + ": it is a directory");
  }
  SF_INFO info{};
  file = sf_open(name.c_str(), SFM_READ, &info);
  if (!file) {
    std::string reason = sf_strerror(nullptr);
    if (!std::filesystem::exists(path, ec)) {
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
  file_info.frames = info.frames;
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

AudioWriter::AudioWriter(const std::filesystem::path& path, int format, double sample_rate, int channel_count)
  : channels(channel_count),
    clips(is_integer_format(format)),
    name(path.string())
{
  SF_INFO info{};
  info.samplerate = static_cast<int>(sample_rate);
  info.channels = channel_count;
  info.format = format;
  if (!sf_format_check(&info)) {
    throw std::runtime_error("cannot write " + name + ": " + describe_format(format) + " does not take " +
                             std::to_string(channel_count) + " channels at " + std::to_string(info.samplerate) + " Hz");
  }
  file = sf_open(name.c_str(), SFM_WRITE, &info);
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
