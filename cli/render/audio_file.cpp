#include "cli/render/audio_file.h"

#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace Vexa::render {

namespace {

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

}  // namespace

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
