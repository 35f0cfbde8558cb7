#include "cli/render/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace Vexa::render {

namespace {

/// The frames a WAV or AIFF header promises when the file is shorter than that (libsndfile
/// then reports only what is there, and says so in its log), else `frames`.
std::string header_log(SNDFILE* file)
{
  std::string log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  log.resize(std::strlen(log.c_str()));
  return log;
}

std::int64_t promised_frames(const std::string& log, std::int64_t frames)
{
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

constexpr int kStringTypes[] = {SF_STR_TITLE, SF_STR_COPYRIGHT, SF_STR_SOFTWARE,    SF_STR_ARTIST, SF_STR_COMMENT,
                                SF_STR_DATE,  SF_STR_ALBUM,     SF_STR_TRACKNUMBER, SF_STR_GENRE,  SF_STR_LICENSE};

/// The broadcast chunk, with room for a long coding history (libsndfile takes less than
/// 16 KiB of it).
using BroadcastInfo = SF_BROADCAST_INFO_VAR(16000);

/// The bytes of `bext` that libsndfile reads: the fixed part and the coding history.
std::size_t broadcast_bytes(const BroadcastInfo& bext)
{
  return offsetof(BroadcastInfo, coding_history) +
         std::min<std::size_t>(bext.coding_history_size, sizeof bext.coding_history);
}

/// Containers that libsndfile writes cue points into (the others take them and drop them).
bool keeps_cues(int format)
{
  const int container = format & SF_FORMAT_TYPEMASK;
  return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_AIFF;
}

/// At most this many cue points are carried over (WAV files hold a few dozen at most).
constexpr std::uint32_t kMaxCues = 65536;

/// The SF_CUES_VAR layout for `count` points, in memory of the right alignment.
struct CueBlock
{
  explicit CueBlock(std::uint32_t count) : words(1 + count * (sizeof(SF_CUE_POINT) / sizeof(std::uint32_t)))
  {
    static_assert(sizeof(SF_CUE_POINT) % sizeof(std::uint32_t) == 0);
    words[0] = count;
  }
  void* data() { return words.data(); }
  int bytes() const { return static_cast<int>(words.size() * sizeof(std::uint32_t)); }
  SF_CUE_POINT* points() { return reinterpret_cast<SF_CUE_POINT*>(words.data() + 1); }
  std::vector<std::uint32_t> words;
};

AudioMetadata read_metadata(SNDFILE* file)
{
  AudioMetadata m;
  for (const int type : kStringTypes) {
    if (const char* text = sf_get_string(file, type); text && *text) {
      m.strings.emplace_back(type, text);
    }
  }
  std::uint32_t count = 0;
  if (sf_command(file, SFC_GET_CUE_COUNT, &count, sizeof count) == SF_TRUE && count > 0) {
    CueBlock block(std::min(count, kMaxCues));
    if (sf_command(file, SFC_GET_CUE, block.data(), block.bytes()) == SF_TRUE) {
      m.cues.assign(block.points(), block.points() + std::min<std::uint32_t>(block.words[0], count));
    }
  }
  BroadcastInfo bext{};
  if (sf_command(file, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE) {
    const char* bytes = reinterpret_cast<const char*>(&bext);
    m.broadcast.emplace(bytes, bytes + sizeof bext);
  }
  return m;
}

/// splitmix64: a small generator with a fixed seed, the same on every machine.
std::uint64_t next_random(std::uint64_t& state)
{
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

/// A uniform number in [0, 1).
double uniform(std::uint64_t& state) { return static_cast<double>(next_random(state) >> 11) * 0x1p-53; }

}  // namespace

std::string string_name(int sf_str)
{
  switch (sf_str) {
    case SF_STR_TITLE: return "title";
    case SF_STR_COPYRIGHT: return "copyright";
    case SF_STR_SOFTWARE: return "software";
    case SF_STR_ARTIST: return "artist";
    case SF_STR_COMMENT: return "comment";
    case SF_STR_DATE: return "date";
    case SF_STR_ALBUM: return "album";
    case SF_STR_LICENSE: return "license";
    case SF_STR_TRACKNUMBER: return "track number";
    case SF_STR_GENRE: return "genre";
    default: return "text";
  }
}

int integer_bits(int format)
{
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_DWVW_16: return 16;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24: return 24;
    case SF_FORMAT_PCM_32: return 32;
    case SF_FORMAT_ULAW: return 14;
    case SF_FORMAT_ALAW: return 13;
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32: return 16;
    default: return 0;
  }
}

int pcm_bits(int format)
{
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32: return integer_bits(format);
    default: return 0;
  }
}

int dither_bits_for(int input_format, int output_format)
{
  const int out = pcm_bits(output_format);
  const int in = integer_bits(input_format);
  return out > 0 && (in == 0 || in > out) ? out : 0;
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
  // libsndfile gives SF_COUNT_MAX when the length is not known (an Ogg file it cannot
  // find the end of, a stream).
  file_info.length_known = info.frames >= 0 && info.frames < SF_COUNT_MAX;
  file_info.frames = file_info.length_known ? info.frames : 0;
  const std::string log = header_log(file);
  file_info.promised_frames = file_info.length_known ? promised_frames(log, info.frames) : 0;
  file_info.format = info.format;
  meta = read_metadata(file);
  meta.cue_labels = log.find("labl :") != std::string::npos;
}

AudioReader::~AudioReader()
{
  if (file) {
    sf_close(file);
  }
}

std::int64_t AudioReader::read(double* out, std::int64_t frames)
{
  if (broken) {
    return 0;
  }
  const sf_count_t got = sf_readf_double(file, out, frames);
  if (got < frames && sf_error(file) != SF_ERR_NO_ERROR) {
    const int container = file_info.format & SF_FORMAT_TYPEMASK;
    if (container == SF_FORMAT_FLAC || container == SF_FORMAT_OGG || is_lossy_format(file_info.format)) {
      // A cut or damaged compressed stream: keep what decoded, stop there.
      broken = true;
      return got > 0 ? got : 0;
    }
    throw std::runtime_error("cannot read " + name + ": " + sf_strerror(file));
  }
  return got;
}

AudioWriter::AudioWriter(const std::filesystem::path& path, int format_word, double sample_rate, int channel_count,
                         const WriteOptions& options)
  : format(format_word),
    channels(channel_count),
    clips(is_integer_format(format)),
    name(!options.name.empty()     ? options.name
         : path == kStandardStream ? "standard output"
                                   : path.string())
{
  // libsndfile scales full scale (1.0) to 2^(bits - 1) steps, and takes a value on that
  // grid exactly; off the grid it rounds down, a bias of half a step. So integer samples
  // are rounded to the nearest step here.
  if (const int bits = pcm_bits(format); bits > 0) {
    steps = std::ldexp(1.0, bits - 1);
    if (options.dither_bits == bits) {
      dither = true;
      noise_state = 0x5645584154494E54ull;  // fixed: the same noise on every render
    }
  }
  if (path == kStandardStream) {
    // libsndfile writes a pipe only for containers without a header to fix up at the end.
    struct stat out
    {};
    if (::isatty(STDOUT_FILENO)) {
      throw std::runtime_error("cannot write audio to standard output: it is a terminal (redirect it or name a file)");
    }
    if (::fstat(STDOUT_FILENO, &out) == 0 && !S_ISREG(out.st_mode) && !can_stream(format)) {
      throw std::runtime_error("cannot write " + describe_format(format) +
                               " to standard output as it goes: it is a pipe (spool it into a file first)");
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

std::vector<std::string> AudioWriter::keep_metadata(const AudioMetadata& metadata)
{
  std::vector<std::string> lost;
  for (const auto& [type, text] : metadata.strings) {
    if (sf_set_string(file, type, text.c_str()) != 0) {
      lost.push_back(string_name(type));
    }
  }
  if (!metadata.cues.empty()) {
    CueBlock block(static_cast<std::uint32_t>(metadata.cues.size()));
    std::copy(metadata.cues.begin(), metadata.cues.end(), block.points());
    if (!keeps_cues(format) || sf_command(file, SFC_SET_CUE, block.data(), block.bytes()) != SF_TRUE) {
      lost.push_back(std::to_string(metadata.cues.size()) + (metadata.cues.size() == 1 ? " cue point" : " cue points"));
    }
  }
  if (metadata.cue_labels) {
    lost.push_back("cue labels");
  }
  if (metadata.broadcast) {
    BroadcastInfo bext{};
    std::memcpy(&bext, metadata.broadcast->data(), std::min(sizeof bext, metadata.broadcast->size()));
    bext.coding_history_size =
        static_cast<std::uint32_t>(broadcast_bytes(bext) - offsetof(BroadcastInfo, coding_history));
    if (sf_command(file, SFC_SET_BROADCAST_INFO, &bext, static_cast<int>(broadcast_bytes(bext))) != SF_TRUE) {
      lost.push_back("broadcast info (bext)");
    }
  }
  return lost;
}

void AudioWriter::write(const double* interleaved, std::int64_t frames)
{
  const std::int64_t n = frames * channels;
  if (clips) {
    for (std::int64_t i = 0; i < n; ++i) {
      if (interleaved[i] > 1.0 || interleaved[i] < -1.0) {
        ++clipped;
      }
    }
  }
  if (steps > 0) {
    rounded.resize(static_cast<std::size_t>(n));
    const double highest = (steps - 1) / steps;
    for (std::int64_t i = 0; i < n; ++i) {
      double v = interleaved[i] * steps;
      if (dither) {
        // TPDF: the difference of two uniform numbers of one step each, -1 to +1 steps.
        v += uniform(noise_state) - uniform(noise_state);
      }
      rounded[static_cast<std::size_t>(i)] = std::clamp(std::nearbyint(v) / steps, -1.0, highest);
    }
    interleaved = rounded.data();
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
