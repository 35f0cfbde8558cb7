// What a render keeps of its input and what it says about it: metadata, inputs cut
// short, dither when an integer output keeps fewer bits, the level picture of a very
// short file, the panel's captions as parameter names, and when the Threshold in force
// is worth a line.

#include "render_test_support.h"

#include "cli/render/vstpreset.h"
#include "hosting/test_signal.h"

#include <cairo.h>
#include <sndfile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace Vexa::render::test {
namespace {

// Checks what vexa-render keeps from its input and what it prints on stderr. Most tests write an
// input into a temporary directory, run the tool with the arguments from render_args and read the
// output back, through libsndfile for audio and metadata or through cairo for the report's
// picture. Several compare the whole of stderr, so an extra line fails them just as a missing one
// does. The parameterized suites keep the expected wording in their tables, which has to change
// together with the tool's messages.
constexpr double kRate = 48000;

#define REQUIRE_OUR_BUNDLE()                                              \
  do {                                                                    \
    if (!have_our_bundle()) {                                             \
      GTEST_SKIP() << "VexaTintrel bundle not built at " << our_bundle(); \
    }                                                                     \
  } while (0)

// Sets the Threshold explicitly, which keeps the notice about its default value off stderr; the
// tests that expect an empty or an exact stderr depend on that. The caller's options and file
// names follow.
std::vector<std::string> render_args(const std::vector<std::string>& more)
{
  std::vector<std::string> args{"--plugin", our_bundle().string(), "--set", "Threshold=-30"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

/// A 24-bit WAV with a title, an artist, two cue points and a broadcast chunk whose time
/// reference places it 10 s into a timeline.
void write_wav_with_metadata(const std::filesystem::path& path)
{
  SF_INFO info{};
  info.samplerate = static_cast<int>(kRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // An ASSERT here ends only this helper: the calling test is marked as failed but goes on.
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  // Strings, cue points and broadcast chunk are all set before the first sample is written, so
  // that libsndfile can place them in the header ahead of the audio.
  sf_set_string(f, SF_STR_TITLE, "Take 3");
  sf_set_string(f, SF_STR_ARTIST, "The Band");
  // The macro declares a cue structure with room for two points, and the sizeof passed with the
  // command tells libsndfile how large it is.
  SF_CUES_VAR(2) cues{};
  cues.cue_count = 2;
  for (std::uint32_t k = 0; k < 2; ++k) {
    cues.cue_points[k].indx = static_cast<std::int32_t>(k + 1);
    cues.cue_points[k].fcc_chunk = 0x61746164;  // "data"
    // The offsets are 1000 and 2000, both inside the 4800 frames written below; the tests look for
    // these two numbers.
    cues.cue_points[k].sample_offset = 1000 * (k + 1);
  }
  ASSERT_EQ(sf_command(f, SFC_SET_CUE, &cues, sizeof cues), SF_TRUE);
  SF_BROADCAST_INFO bext{};
  std::strcpy(bext.description, "session take");
  std::strcpy(bext.originator, "vexa test");
  // 10 s at 48000 frames per second is 480000. The high half of the reference stays zero from the
  // initialization.
  bext.time_reference_low = 480000;
  bext.version = 1;
  ASSERT_EQ(sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
  const std::vector<double> signal = hosting::make_test_signal(4800, kRate);
  sf_writef_double(f, signal.data(), static_cast<sf_count_t>(signal.size()));
  sf_close(f);
}

// Whatever a file does not hold stays an empty string, an empty list or nullopt, so one set of
// comparisons serves for kept and for dropped metadata.
struct Found
{
  std::string title;
  std::string artist;
  std::vector<std::uint32_t> cue_offsets;
  std::optional<std::uint32_t> time_reference;
  std::string description;
};

Found metadata_of(const std::filesystem::path& path)
{
  Found found;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    // ADD_FAILURE is used because the ASSERT macros return without a value and so do not compile
    // in a function that returns one.
    ADD_FAILURE() << "cannot read " << path;
    return found;
  }
  // libsndfile returns null when the string is absent. The text belongs to the open file, so it is
  // copied before sf_close.
  if (const char* t = sf_get_string(f, SF_STR_TITLE)) {
    found.title = t;
  }
  if (const char* a = sf_get_string(f, SF_STR_ARTIST)) {
    found.artist = a;
  }
  SF_CUES cues{};
  if (sf_command(f, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE) {
    for (std::uint32_t k = 0; k < cues.cue_count; ++k) {
      found.cue_offsets.push_back(cues.cue_points[k].sample_offset);
    }
  }
  SF_BROADCAST_INFO bext{};
  if (sf_command(f, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE) {
    // The low 32 bits are enough, since the test files use 480000.
    found.time_reference = bext.time_reference_low;
    found.description = bext.description;
  }
  sf_close(f);
  return found;
}

struct MetadataCase
{
  const char* name;
  const char* output;
  bool strings, cues, bext;  // what the output keeps
  const char* said;          // the whole of stderr
};

void PrintTo(const MetadataCase& c, std::ostream* os) { *os << c.name; }

class RenderMetadata : public ::testing::TestWithParam<MetadataCase>
{};

TEST_P(RenderMetadata, KeepsWhatTheContainerHoldsAndNamesTheRest)
{
  REQUIRE_OUR_BUNDLE();
  const MetadataCase& c = GetParam();
  TempDir dir;
  write_wav_with_metadata(dir / "in.wav");
  // Only the extension of the output differs between the cases, and it alone selects the
  // container; the encoding stays the input's 24-bit PCM, as the expected messages show.
  const ToolRun run = run_tool("vexa-render", render_args({(dir / "in.wav").string(), (dir / c.output).string()}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Comparing all of stderr catches both an item dropped without a word and an item named although
  // it was kept.
  EXPECT_EQ(run.err, c.said);
  const Found found = metadata_of(dir / c.output);
  EXPECT_EQ(found.title, c.strings ? "Take 3" : "");
  EXPECT_EQ(found.artist, c.strings ? "The Band" : "");
  const std::vector<std::uint32_t> cues =
      c.cues ? std::vector<std::uint32_t>{1000, 2000} : std::vector<std::uint32_t>();
  EXPECT_EQ(found.cue_offsets, cues);
  EXPECT_EQ(found.time_reference, c.bext ? std::optional<std::uint32_t>(480000) : std::nullopt);
  EXPECT_EQ(found.description, c.bext ? "session take" : "");
}

// The flags run in the order strings, cues, broadcast info. Each false one must have its
// counterpart in the message, and Wav, which keeps everything, expects no message at all.
INSTANTIATE_TEST_SUITE_P(
    Containers, RenderMetadata,
    ::testing::Values(MetadataCase{"Wav", "out.wav", true, true, true, ""},
                      MetadataCase{"Aiff", "out.aiff", true, true, false,
                                   "vexa-render: out.aiff: not kept from the input: broadcast info (bext) (AIFF pcm24, "
                                   "as libsndfile writes it, has no place for them)\n"},
                      MetadataCase{"Flac", "out.flac", true, false, false,
                                   "vexa-render: out.flac: not kept from the input: 2 cue points, broadcast info "
                                   "(bext) (FLAC pcm24, as libsndfile writes it, has no place for them)\n"},
                      MetadataCase{
                          "Au", "out.au", false, false, false,
                          "vexa-render: out.au: not kept from the input: title, artist, 2 cue points, "
                          "broadcast info (bext) (AU pcm24, as libsndfile writes it, has no place for them)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Cue labels (a LIST "adtl" chunk of "labl" entries) are read by libsndfile as no more
// than their presence: the render says it drops them.
TEST(RenderMetadataLabels, CueLabelsAreNamedAsNotKept)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  write_wav_with_metadata(dir / "in.wav");
  std::string bytes = file_bytes(dir / "in.wav");
  // The length is given because a constructor taking only the literal would stop at the zero byte.
  // With it the text has 6 bytes, an even number, so the chunk needs no padding byte.
  const std::string text("intro\0", 6);
  std::string labl = "labl";
  // RIFF numbers are stored lowest byte first; the shifts give that order on any host.
  const auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  // A chunk's size leaves out its own 8-byte header: 4 bytes of cue number plus 6 of text make 10.
  // The number 1 ties the label to the first cue point. The whole entry is then 18 bytes, and the
  // LIST around it states 4 + 18 = 22.
  labl += le32(static_cast<std::uint32_t>(4 + text.size())) + le32(1) + text;
  const std::string list = "LIST" + le32(static_cast<std::uint32_t>(4 + labl.size())) + "adtl" + labl;
  bytes += list;
  // Bytes 4 to 7 hold the RIFF size, which counts all that follows the first 8 bytes. It must grow
  // with the appended chunk, or a reader may stop before the LIST.
  bytes.replace(4, 4, le32(static_cast<std::uint32_t>(bytes.size() - 8)));
  std::ofstream(dir / "in.wav", std::ios::binary | std::ios::trunc) << bytes;

  const ToolRun run = run_tool("vexa-render", render_args({(dir / "in.wav").string(), (dir / "out.wav").string()}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err,
            "vexa-render: out.wav: not kept from the input: cue labels (WAV pcm24, as libsndfile writes it, has no "
            "place for them)\n");
  // The cue points themselves are still kept; only their labels are lost.
  EXPECT_EQ(metadata_of(dir / "out.wav").cue_offsets, (std::vector<std::uint32_t>{1000, 2000}));
}

struct CutCase
{
  const char* name;
  int format;
  const char* file;
  const char* said;  // a part of the one line on stderr
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class RenderCutInput : public ::testing::TestWithParam<CutCase>
{};

// A compressed file cut in the middle renders what decodes, with one line that says so
// and gives no absurd frame count.
TEST_P(RenderCutInput, RendersWhatDecodesAndSaysSo)
{
  REQUIRE_OUR_BUNDLE();
  const CutCase& c = GetParam();
  TempDir dir;
  write_audio(dir / c.file, mono(hosting::make_test_signal(5 * 48000, kRate)), c.format);
  // Keeps the first half of the bytes, so the header survives. For FLAC it still promises 5 *
  // 48000 = 240000 frames, the number in the expected message.
  std::filesystem::resize_file(dir / c.file, std::filesystem::file_size(dir / c.file) / 2);
  const ToolRun run = run_tool(
      "vexa-render", render_args({"--format", "float32", (dir / c.file).string(), (dir / "out.wav").string()}));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.err, ::testing::StartsWith(std::string("vexa-render: ") + c.file + ": "));
  EXPECT_THAT(run.err, ::testing::HasSubstr(c.said));
  // This is the largest signed 64-bit value, which libsndfile can report as the frame count when a
  // file's length is unknown.
  EXPECT_THAT(run.err, ::testing::Not(::testing::HasSubstr("9223372036854775807")));
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  const std::size_t frames = read_audio(dir / "out.wav").frames();
  // Compressed size is not proportional to time, so half the bytes need not decode to half the
  // frames. The test asks only for more than one second and less than the full five.
  EXPECT_GT(frames, 48000u);
  EXPECT_LT(frames, 5 * 48000u);
}

INSTANTIATE_TEST_SUITE_P(Containers, RenderCutInput,
                         ::testing::Values(CutCase{"Flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "in.flac",
                                                   "premature end of file: the header promises 240000 frames, only "},
                                           CutCase{"Ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "in.ogg",
                                                   "the file gives no length (its end is missing: cut short?); "
                                                   "rendered the "}),
                         [](const auto& info) { return std::string(info.param.name); });

// With bypass the plug-in hands its input on, so the output is the input as the output
// format takes it: rounded, or rounded after TPDF dither.
class RenderDither : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (!have_our_bundle()) {
      GTEST_SKIP() << "VexaTintrel bundle not built";
    }
    for (std::size_t i = 0; i < signal.size(); ++i) {
      // The added 0.3 of a 16-bit step moves samples off the 16-bit grid. Sample 0 is 0.3 of a
      // step: plain rounding makes it 0, while dither of up to one step either way can make it -1,
      // 0 or 1.
      signal[i] = 0.25 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / kRate) + 0.3 / 32768;
    }
  }

  // Writes the signal afresh in the given format before each run, so in.wav is always the input of
  // the latest render and can be compared with its output.
  ToolRun render(int input_format, const std::string& output, std::vector<std::string> options = {})
  {
    write_audio(dir / "in.wav", mono(signal), input_format);
    options.insert(options.end(), {"--bypass", (dir / "in.wav").string(), (dir / output).string()});
    return run_tool("vexa-render", render_args(options));
  }

  std::vector<double> signal = std::vector<double>(9600);
  TempDir dir;
};

TEST_F(RenderDither, FloatIntoSixteenBitsIsDitheredAndRepeats)
{
  // The render without dither is the reference that shows which samples dither has moved.
  ASSERT_EQ(render(SF_FORMAT_WAV | SF_FORMAT_FLOAT, "plain.wav", {"--format", "pcm16", "--no-dither"}).exit_code, 0);
  ASSERT_EQ(render(SF_FORMAT_WAV | SF_FORMAT_FLOAT, "a.wav", {"--format", "pcm16"}).exit_code, 0);
  ASSERT_EQ(render(SF_FORMAT_WAV | SF_FORMAT_FLOAT, "b.wav", {"--format", "pcm16"}).exit_code, 0);
  EXPECT_EQ(file_bytes(dir / "a.wav"), file_bytes(dir / "b.wav")) << "dither from a fixed seed";

  const auto plain = read_audio(dir / "plain.wav").channels.at(0);
  const auto dithered = read_audio(dir / "a.wav").channels.at(0);
  ASSERT_EQ(plain.size(), signal.size());
  ASSERT_EQ(dithered.size(), signal.size());
  const double step = 1.0 / 32768;
  std::size_t moved = 0;
  double error_sum = 0;
  for (std::size_t i = 0; i < signal.size(); ++i) {
    const float as_float = static_cast<float>(signal[i]);  // what the float input holds
    // The step is a power of two, so dividing and multiplying by it is exact and the results can
    // be compared for equality. In the default mode nearbyint takes ties to the even neighbour.
    EXPECT_EQ(plain[i], std::nearbyint(as_float / step) * step) << i;
    // Dither moves a sample by at most one step and rounding by at most half a step, hence 1.5
    // steps.
    EXPECT_LE(std::fabs(dithered[i] - as_float), 1.5 * step) << i;
    moved += dithered[i] != plain[i];
    error_sum += dithered[i] - as_float;
  }
  EXPECT_GT(moved, signal.size() / 4) << "TPDF of one step moves many samples off plain rounding";
  // The error of TPDF dither plus rounding has a standard deviation of half a step. Averaged over
  // 9600 samples that is about 0.005 of a step, so 0.05 leaves ample room for chance but still
  // shows a real offset.
  EXPECT_LT(std::fabs(error_sum / static_cast<double>(signal.size())), 0.05 * step) << "and adds no offset";
}

TEST_F(RenderDither, EqualDepthsAndFloatOutputsAreUntouched)
{
  // An empty format means that no --format is passed and the encoding follows the input. In each
  // row the output holds at least as many bits as the input, so the bypassed samples must come
  // back exactly equal.
  for (const auto& [input, output, format] : {std::tuple{SF_FORMAT_WAV | SF_FORMAT_PCM_16, "same16.wav", ""},
                                              std::tuple{SF_FORMAT_WAV | SF_FORMAT_PCM_24, "same24.flac", ""},
                                              std::tuple{SF_FORMAT_WAV | SF_FORMAT_PCM_16, "deeper.wav", "pcm24"},
                                              std::tuple{SF_FORMAT_WAV | SF_FORMAT_FLOAT, "float.wav", ""}}) {
    SCOPED_TRACE(output);
    std::vector<std::string> options;
    if (*format != '\0') {
      options = {"--format", format};
    }
    ASSERT_EQ(render(input, output, options).exit_code, 0);
    EXPECT_EQ(read_audio(dir / output).channels, read_audio(dir / "in.wav").channels);
  }
}

/// Pixels of the output's colour (a clear blue) inside the level panel of a report.
int output_pixels(const std::filesystem::path& png)
{
  // Cairo returns an error surface and not null when the file cannot be read, so the status must
  // be checked and the surface destroyed in that case too. The result -1 fails the callers' lower
  // bounds.
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return -1;
  }
  // Cairo requires a flush before the pixel memory is read directly.
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  int count = 0;
  for (int y = 130; y < 490; ++y) {
    for (int x = 100; x < 1240; ++x) {
      // Rows are reached through the stride, because cairo may pad them. Pixels are 32-bit words
      // in the host's byte order, so blue comes first on a little-endian machine.
      const auto* px = data + y * stride + x * 4;  // B, G, R, x
      // Counts a pixel when its blue exceeds its red by more than 80, which leaves out greys and
      // white. The bytes are promoted to int, so the addition cannot wrap.
      count += px[0] > px[2] + 80;
    }
  }
  cairo_surface_destroy(s);
  return count;
}

TEST(RenderReport, AVeryShortFileStillDrawsItsLevels)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(240, kRate)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);  // 5 ms
  const ToolRun run = run_tool("vexa-render", render_args({"--report", (dir / "report").string(),
                                                           (dir / "in.wav").string(), (dir / "out.wav").string()}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_GT(output_pixels(dir / "report" / "levels.png"), 500);
}

// Minutes of audio: each series is drawn as its envelope per pixel column, the output's
// in front of the input's, so the output stays visible over the whole panel.
TEST(RenderReport, ALongFileShowsTheOutputInFront)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  constexpr double kLowRate = 8000;
  // 200 s at 8000 frames per second are 1.6 million frames, about 1400 for each of the 1140 pixel
  // columns that output_pixels scans.
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(200 * 8000, kLowRate), kLowRate),
              SF_FORMAT_WAV | SF_FORMAT_FLOAT);  // 3 min 20 s
  const ToolRun run = run_tool("vexa-render", render_args({"--report", (dir / "report").string(),
                                                           (dir / "in.wav").string(), (dir / "out.wav").string()}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Spread over the 1140 columns scanned, 20000 pixels are about 17 per column, so a few visible
  // specks of the output are not enough.
  EXPECT_GT(output_pixels(dir / "report" / "levels.png"), 20000);
}

TEST(RenderReport, OneFrameIsTooFewAndSaysSo)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  write_audio(dir / "in.wav", mono({0.5}), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const ToolRun run = run_tool("vexa-render", render_args({"--report", (dir / "report").string(),
                                                           (dir / "in.wav").string(), (dir / "out.wav").string()}));
  // The missing picture is no error: the render itself succeeds, and stderr gives the reason.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.err, ::testing::HasSubstr("in.wav has 1 frames, too few for a level picture"));
  EXPECT_FALSE(std::filesystem::exists(dir / "report" / "levels.png"));
}

TEST(RenderSet, ThePanelsCaptionsNameTheirParameters)
{
  REQUIRE_OUR_BUNDLE();
  for (const auto& [caption, title, now] :
       {std::tuple{"RMS", "Power", "20.0 ms"}, std::tuple{"Max reduc", "Max reduction", "-30.0 dB"},
        std::tuple{"make up", "Makeup Gain", "6.0 dB"}}) {
    SCOPED_TRACE(caption);
    // Cuts the expected text at its space, so "20.0 ms" sends RMS=20.0 and the same text must then
    // end the listed row of Power.
    const std::string value = std::string(now).substr(0, std::string(now).find(' '));
    const ToolRun run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--set",
                                                 std::string(caption) + "=" + value, "--list-params"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(row_of(run.out, title), ::testing::EndsWith(now));
  }
}

struct NoticeCase
{
  const char* name;
  std::vector<std::string> settings;  // "STATE" stands for a preset with Threshold -25 dB
  bool notice;
};

void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class RenderThresholdNotice : public ::testing::TestWithParam<NoticeCase>
{};

TEST_P(RenderThresholdNotice, OnlyWhenTheThresholdInForceIsTheDefault)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(4800, kRate)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // The state comes from the tool's own --save-state, which here needs no input or output file.
  ASSERT_EQ(run_tool("vexa-render", {"--plugin", our_bundle().string(), "--set", "Threshold=-25", "--save-state",
                                     (dir / "s.vstpreset").string()})
                .exit_code,
            0);
  // Does not use render_args, whose --set Threshold=-30 would suppress the notice under test.
  std::vector<std::string> args{"--plugin", our_bundle().string()};
  for (const auto& a : GetParam().settings) {
    args.push_back(a == "STATE" ? (dir / "s.vstpreset").string() : a);
  }
  args.insert(args.end(), {(dir / "in.wav").string(), (dir / "out.wav").string()});
  const ToolRun run = run_tool("vexa-render", args);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, GetParam().notice ? "vexa-render: Threshold is 0.0 dB, the plug-in's default (no --set "
                                         "Threshold=DB given): what lies below it is turned down\n"
                                       : "");
}

// The notice depends on where the value came from as well as on the value: --set Threshold=0 gives
// the default's own value, but no notice. With both --state and --preset the preset has the last
// word and puts -25 dB back to the default, so the notice returns. Bypass gives none, although the
// Threshold is left at its default.
INSTANTIATE_TEST_SUITE_P(
    Settings, RenderThresholdNotice,
    ::testing::Values(NoticeCase{"NoSettings", {}, true}, NoticeCase{"APresetAtTheDefault", {"--preset", "1"}, true},
                      NoticeCase{"APresetResettingAStatesThreshold", {"--state", "STATE", "--preset", "0"}, true},
                      NoticeCase{"AStatesThreshold", {"--state", "STATE"}, false},
                      NoticeCase{"TheDefaultAskedFor", {"--set", "Threshold=0"}, false},
                      NoticeCase{"Bypassed", {"--bypass"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Vexa::render::test
