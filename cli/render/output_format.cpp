/*
 * Builds libsndfile format words, a container code or-ed with an encoding code, from command-line
 * words, file names and the input's own format. choose_output_format() parses the --format text,
 * takes the container from the output's extension, settles first the container and then the
 * encoding, and checks the finished pair. parse_output_format() is the shorter path that knows no
 * file name. On both paths 0 stands for a part that was not given, and a refusal leaves as
 * std::invalid_argument.
 */
#include "cli/render/output_format.h"

#include "cli/command_line.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

namespace Vexa::render {

namespace {

using cli::lower;

// A row of a lookup table. Names are lower case because find() compares exactly and its callers
// pass lowered words.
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

// Read in both directions: parse_format_request() goes from name to code and describe_format()
// from code to name, so renaming an entry also changes messages and the result of encoding_name().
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
/// holds: higher keeps more. Lossy encodings decode to floating point and rank with
/// float32; u-law, A-law and the ADPCM kinds decode to 13 to 16 bits and rank with pcm16.
int fidelity(int encoding)
{
  switch (encoding) {
    case SF_FORMAT_DOUBLE: return 7;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III: return 6;
    case SF_FORMAT_PCM_32: return 4;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 1;
    // pcm16 has no case of its own and lands here, level with the u-law, A-law and ADPCM kinds.
    default: return 2;
  }
}

/// The encodings a nearest choice may fall on, best first. Lossy ones are left out: a
/// container that holds only those (Ogg, MPEG) takes its usual one, and libsndfile's
/// format check passes pairs such as WAV with MP3 that it cannot write.
constexpr std::array<int, 10> kEncodingsByFidelity{
    SF_FORMAT_DOUBLE, SF_FORMAT_FLOAT,  SF_FORMAT_PCM_32, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16,
    SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8, SF_FORMAT_ULAW,   SF_FORMAT_ALAW,   SF_FORMAT_DPCM_16};

// Plain and extensible WAV count as one container, so that a .wav name does not contradict either
// of them.
bool same_family(int a, int b)
{
  const auto family = [](int c) { return c == SF_FORMAT_WAVEX ? SF_FORMAT_WAV : c; };
  return family(a) == family(b);
}

// Returns a pointer into the table, or nullptr. An empty word matches no row, which is why "wav:"
// is refused as an unknown encoding instead of being read as "wav".
const Named* find(std::string_view word, const auto& table)
{
  for (const Named& n : table) {
    if (word == n.name) {
      return &n;
    }
  }
  return nullptr;
}

// The fallback when neither the request nor the input settles the encoding. It makes no check
// itself; the callers test the finished pair.
int usual_encoding(int container)
{
  switch (container) {
    case SF_FORMAT_FLAC: return SF_FORMAT_PCM_24;
    case SF_FORMAT_OGG: return SF_FORMAT_VORBIS;
    case SF_FORMAT_MPEG: return SF_FORMAT_MPEG_LAYER_III;
    default: return SF_FORMAT_FLOAT;
  }
}

/// Containers that hold only lossy encodings.
bool is_lossy_container(int container) { return container == SF_FORMAT_OGG || container == SF_FORMAT_MPEG; }

// Probes with one fixed rate and a single channel, so the answer is about the container and
// encoding alone. 48000 is a rate that Opus accepts too. can_write() asks the same question with
// the real rate and channel count.
bool format_ok(int format)
{
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = format;
  return sf_format_check(&info) != 0;
}

}  // namespace

// The text is the container's name, a blank and the encoding's name. encoding_name() cuts at the
// first blank, so a container name here must not contain one. Without a known encoding the
// container stands alone, as happens for the bare container codes used in some messages.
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
  // Without a colon, find() gives npos and substr(0, npos) takes the whole text, so "flac" yields
  // first = "flac" and an empty second.
  const std::size_t colon = s.find(':');
  const std::string first = s.substr(0, colon);
  const std::string second = colon == std::string::npos ? std::string() : s.substr(colon + 1);
  // Builds the exception and leaves the throw to the call site, so that each refusal ends with the
  // same usage hint.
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
    // A lone encoding leaves the container at 0 for the caller to fill in. "pcm16:wav" fails the
    // colon test above and is reported as the unknown container "pcm16".
    request.encoding = e->code;
  } else {
    throw bad("unknown container \"" + first + "\"");
  }
  // Only a complete pair can be tested here. Half a request is tested by the caller once the other
  // half is known.
  if (request.container != 0 && request.encoding != 0 && !format_ok(request.container | request.encoding)) {
    throw bad(describe_format(request.container | request.encoding) + " cannot be written");
  }
  return request;
}

// "WAV float32" gives "float32". When describe_format() finds no encoding name there is no blank,
// and the container's name comes back instead.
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
    // With "flac" as the request, a pcm16 input stays pcm16, while a float32 input, which FLAC
    // cannot hold, becomes the usual pcm24.
    const int kept = input_format & SF_FORMAT_SUBMASK;
    request.encoding = format_ok(request.container | kept) ? kept : usual_encoding(request.container);
  }
  const int format = request.container | request.encoding;
  // Needed for an encoding given alone: "float32" with a FLAC input passes the parser and is
  // refused only here, where the two first meet.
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
  // extension() includes the dot, so a size of 1 is a name ending in a bare dot, such as "take.".
  // A name that consists only of ".wav" has no extension for std::filesystem and also ends here.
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
  // Empty text has to bypass the parser, which would refuse it as an unknown container.
  const FormatRequest request = format_text.empty() ? FormatRequest{} : parse_format_request(format_text);
  const std::optional<int> named = container_for_name(output);
  const int input_container = input_format & SF_FORMAT_TYPEMASK;
  const int input_encoding = input_format & SF_FORMAT_SUBMASK;
  // "take.flac" with --format wav stops here. With --format pcm16 the request's container is 0, so
  // there is nothing to contradict.
  if (named && request.container != 0 && !same_family(*named, request.container)) {
    throw std::invalid_argument("--format " + std::string(format_text) + " contradicts OUTPUT " + output.string() +
                                ", a " + describe_format(*named) + " name (give OUTPUT the extension of the " +
                                "container, or give --format only an encoding)");
  }
  // "-" is exempt: it has no extension by nature and takes the input's container in the next step.
  if (!named && request.container == 0 && output != "-") {
    throw std::invalid_argument("OUTPUT " + output.string() +
                                " has no extension to name its container: give it one (.wav, .flac, ...) or name the "
                                "container with --format (e.g. --format wav)");
  }
  int container = request.container != 0 ? request.container : named ? *named : input_container;
  // Keep the input's own kind of WAV header (plain or extensible) when it is a WAV too.
  if (container == SF_FORMAT_WAV && input_container == SF_FORMAT_WAVEX) {
    container = SF_FORMAT_WAVEX;
  }
  FormatChoice choice;
  int encoding = request.encoding;
  // The extension table maps .opus to Ogg, whose usual encoding is Vorbis, so the name itself must
  // be looked at again. This comes before the input's encoding is considered, but an encoding from
  // --format still wins.
  if (encoding == 0 && named && lower(output.extension().string()) == ".opus") {
    encoding = SF_FORMAT_OPUS;  // an Ogg file, named for its encoding
  }
  if (encoding == 0) {
    // A lossy input encoding is carried over only into a lossy container. An MP3 input written to
    // a WAV file therefore goes to the search below even where the format check accepts the pair.
    if (format_ok(container | input_encoding) && (!is_lossy_format(input_encoding) || is_lossy_container(container))) {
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
        // A step down of n costs 2n and a step up of n costs 2n + 1, so down wins at equal
        // distance, but one step up (3) beats two down (4). From float32 (6) to FLAC, pcm24 (3)
        // costs 6 and pcm16 (2) costs 8, so pcm24 is taken.
        const int distance = d <= 0 ? -2 * d : 2 * d + 1;
        // The strict comparison keeps the earlier of two equals, so the order of
        // kEncodingsByFidelity decides between encodings of one rank: pcm16 goes before u-law,
        // signed 8 bit before unsigned.
        if (distance < best_distance) {
          best = e;
          best_distance = distance;
        }
      }
      // best is still 0 when the container accepts none of the candidates; the usual encoding then
      // stands in, and the final check below decides whether it can be written.
      encoding = is_lossy_container(container) || best == 0 ? usual_encoding(container) : best;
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
  // An encoding from --format meets a container taken from the name or the input only here:
  // "take.flac" with --format float32 gets this far and is refused.
  if (!format_ok(choice.format)) {
    throw std::invalid_argument(describe_format(choice.format) + " cannot be written" +
                                (format_text.empty() ? "" : " (--format " + std::string(format_text) + ")"));
  }
  return choice;
}

// Drops the encoding bits first, so the answer depends on the container alone, whatever `format`
// is encoded as.
bool holds_float(int format) { return format_ok((format & SF_FORMAT_TYPEMASK) | SF_FORMAT_FLOAT); }

// The mask lets callers pass either a whole format word or a bare encoding; choose_output_format()
// passes the latter.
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
  // SF_INFO holds a whole-number rate, so a fraction is cut off before the check.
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
    // FLAC stores integers only, so it counts as an integer format even when the word carries none
    // of the encodings above.
    default: return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
  }
}

bool can_stream(int format) { return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG; }

}  // namespace Vexa::render
