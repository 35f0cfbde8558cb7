// What vexa-render chooses and says on its own: the output container from OUTPUT's name,
// the nearest encoding when the input's cannot be kept, a short input, the Threshold in
// force, advice that works for the container, and the listing after the settings.

#include "render_test_support.h"

#include "hosting/test_signal.h"

#include <sndfile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace Vexa::render::test {
namespace {

// In Hz; the 4800-frame signals below last a tenth of a second.
constexpr double kRate = 48000;

// Must be used directly in a test body: GTEST_SKIP returns from the enclosing function, so in a
// helper it would not end the test.
#define REQUIRE_OUR_BUNDLE()                                              \
  do {                                                                    \
    if (!have_our_bundle()) {                                             \
      GTEST_SKIP() << "VexaTintrel bundle not built at " << our_bundle(); \
    }                                                                     \
  } while (0)

// One run of vexa-render: what goes in, how the output is named, and the format and messages that
// must come out.
struct NameCase
{
  const char* name;
  int input;           // the input's format word
  const char* output;  // OUTPUT's file name
  const char* format;  // --format, or "" for none
  int expected;        // the output's format word
  const char* said;    // the whole of stderr
};

// Names the case in failure output; GoogleTest finds it because it shares a namespace with
// NameCase.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class RenderOutputName : public ::testing::TestWithParam<NameCase>
{};

TEST_P(RenderOutputName, GivesTheContainerAndKeepsOrNamesTheEncoding)
{
  REQUIRE_OUR_BUNDLE();
  const NameCase& c = GetParam();
  TempDir dir;
  // Every input gets the same neutral name whatever its container, so the tool has to recognise
  // the format from the contents.
  write_audio(dir / "in.snd", mono(hosting::make_test_signal(4800, kRate)), c.input);
  // Setting the Threshold keeps the notice about its default value out of stderr, which is
  // compared as a whole below.
  std::vector<std::string> args{"--plugin", our_bundle().string(), "--set", "Threshold=-30"};
  // An empty format leaves the option out altogether, so that the output name alone decides.
  if (*c.format != '\0') {
    args.insert(args.end(), {"--format", c.format});
  }
  args.insert(args.end(), {(dir / "in.snd").string(), (dir / c.output).string()});
  const ToolRun run = run_tool("vexa-render", args);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // An empty text means that the tool must stay silent: a message is due only when the encoding
  // could not be kept.
  EXPECT_EQ(run.err, c.said);
  const Audio out = read_audio(dir / c.output);
  // The format word holds container and encoding together, so one comparison covers both. It is
  // printed in hex because libsndfile defines these values as hex bit fields.
  EXPECT_EQ(out.format, c.expected) << std::hex << out.format;
  // The length must survive lossy containers too, so any padding added by a codec may not show up
  // as extra frames.
  EXPECT_EQ(out.frames(), 4800u);
}

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// The name of each case becomes part of the test name, so it may hold only letters and digits. In
// the cases that write float32 to a WAV file, the extensible header (WAVEX) is expected when the
// input was not WAV, while a plain float WAV keeps its plain header, as the last case shows.
INSTANTIATE_TEST_SUITE_P(
    Names, RenderOutputName,
    ::testing::Values(
        NameCase{"Flac", kWav16, "out.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ""},
        NameCase{"CapitalAiff", kWav16, "OUT.AIFF", "", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, ""},
        NameCase{"Aif", kWavFloat, "out.aif", "", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, ""},
        NameCase{"Caf", kWav16, "out.caf", "", SF_FORMAT_CAF | SF_FORMAT_PCM_16, ""},
        NameCase{"W64", kWavFloat, "out.w64", "", SF_FORMAT_W64 | SF_FORMAT_FLOAT, ""},
        NameCase{"FloatIntoFlac", kWavFloat, "out.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                 "vexa-render: out.flac: FLAC holds no float32 samples; writing pcm24\n"},
        NameCase{"Ogg", kWav16, "out.ogg", "", SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                 "vexa-render: out.ogg: Ogg holds no pcm16 samples; writing vorbis\n"},
        NameCase{"Opus", kWavFloat, "out.opus", "", SF_FORMAT_OGG | SF_FORMAT_OPUS, ""},
        NameCase{"Mp3", kWav16, "out.mp3", "", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
                 "vexa-render: out.mp3: MPEG holds no pcm16 samples; writing mp3\n"},
        NameCase{"EncodingWithTheName", kWav16, "out.flac", "pcm24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, ""},
        NameCase{"SameContainerInFormat", kWav16, "out.wav", "WAV:pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, ""},
        NameCase{"NoExtensionWithAFormatContainer", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out", "aiff",
                 SF_FORMAT_AIFF | SF_FORMAT_PCM_24, ""},
        // Lossy inputs decode to floating point: a PCM container gets float32, or its best.
        NameCase{"VorbisIntoWav", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "out.wav", "", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT,
                 "vexa-render: out.wav: WAV holds no vorbis samples; writing float32\n"},
        NameCase{"OpusIntoAiff", SF_FORMAT_OGG | SF_FORMAT_OPUS, "out.aiff", "", SF_FORMAT_AIFF | SF_FORMAT_FLOAT,
                 "vexa-render: out.aiff: AIFF holds no opus samples; writing float32\n"},
        NameCase{"Mp3IntoWav", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "out.wav", "",
                 SF_FORMAT_WAVEX | SF_FORMAT_FLOAT,
                 "vexa-render: out.wav: WAV holds no mp3 samples; writing float32\n"},
        NameCase{"VorbisIntoFlac", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "out.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                 "vexa-render: out.flac: FLAC holds no vorbis samples; writing pcm24\n"},
        // u-law and A-law decode to 14 and 13 bits: FLAC gets 16, not 8.
        NameCase{"MuLawIntoFlac", SF_FORMAT_WAV | SF_FORMAT_ULAW, "out.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                 "vexa-render: out.flac: FLAC holds no u-law samples; writing pcm16\n"},
        NameCase{"ALawIntoFlac", SF_FORMAT_WAV | SF_FORMAT_ALAW, "out.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                 "vexa-render: out.flac: FLAC holds no a-law samples; writing pcm16\n"},
        NameCase{"FloatWavFromFlacIsExtensible", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "out.wav", "float32",
                 SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, ""},
        NameCase{"AWavKeepsItsHeader", kWavFloat, "out.wav", "", kWavFloat, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderSays, APrematureEndOfFileWithTheFrameCountsAndRendersWhatIsThere)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(10'000, kRate)), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // A plain 16-bit WAV has a 44-byte header, and a mono frame takes 2 bytes: 44 + 2 * 2000 = 4044
  // bytes leave exactly 2000 frames.
  std::filesystem::resize_file(dir / "in.wav", 44 + 2 * 2000);  // the header still says 10000 frames
  const ToolRun run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--set", "Threshold=-30",
                                               (dir / "in.wav").string(), (dir / "out.wav").string()});
  // A short input is reported but does not count as a failure.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err,
            "vexa-render: in.wav: premature end of file: the header promises 10000 frames, only 2000 are there; "
            "rendered those\n");
  EXPECT_EQ(read_audio(dir / "out.wav").frames(), 2000u);
}

TEST(RenderSays, TheThresholdInForceWhenNoneWasGiven)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(4800, kRate)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // No --set here, which is what brings up the notice. Nothing else may be said, as the whole of
  // stderr is compared.
  ToolRun run = run_tool("vexa-render",
                         {"--plugin", our_bundle().string(), (dir / "in.wav").string(), (dir / "out.wav").string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err,
            "vexa-render: Threshold is 0.0 dB, the plug-in's default (no --set Threshold=DB given): what lies below "
            "it is turned down\n");
  // The same run with --quiet, which must suppress the notice.
  run = run_tool("vexa-render",
                 {"--plugin", our_bundle().string(), "--quiet", (dir / "in.wav").string(), (dir / "out.wav").string()});
  EXPECT_EQ(run.err, "");
}

TEST(RenderSays, BypassIntoALossyContainerReencodes)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(4800, kRate)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const ToolRun run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--set", "Threshold=-30", "--bypass",
                                               (dir / "in.wav").string(), (dir / "out.ogg").string()});
  EXPECT_EQ(run.exit_code, 0);
  // Bypass leaves the samples alone, but a lossy encoder still changes them, so the user has to be
  // told. Only this part of the message is checked; other lines may stand beside it.
  EXPECT_THAT(run.err, ::testing::HasSubstr("--bypass into Ogg vorbis re-encodes"));
}

TEST(RenderSays, ClippingAdviceThatWorksForTheContainer)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  // A constant 0.5 is about -6 dB, well above the -40 dB threshold set below. 12 dB is a factor of
  // about 3.98, so the output reaches about 1.99, which integer samples with full scale at 1
  // cannot hold.
  write_audio(dir / "in.wav", mono(std::vector<double>(1000, 0.5)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // Above the threshold the gain is 1; Makeup Gain +12 dB takes 0.5 to about 2.
  const std::vector<std::string> loud{"--plugin", our_bundle().string(), "--set", "Threshold=-40",
                                      "--set",    "Makeup Gain=12"};
  // Each run extends its own copy, so the file names of the first do not end up in the second.
  auto args = loud;
  args.insert(args.end(), {(dir / "in.wav").string(), (dir / "out.flac").string()});
  ToolRun run = run_tool("vexa-render", args);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.err, ::testing::HasSubstr("clipped in the FLAC pcm24 output (FLAC holds no float samples: render "
                                            "to a .wav name to keep them)"));
  // FLAC has no float encoding, so advice to use --format float32 would lead nowhere; the message
  // must point to another container instead.
  EXPECT_THAT(run.err, ::testing::Not(::testing::HasSubstr("--format float32")));

  args = loud;
  // The same clipping in a WAV file, which can hold float samples: here the advice is to change
  // the encoding and keep the container.
  args.insert(args.end(), {"--format", "pcm16", (dir / "in.wav").string(), (dir / "out.wav").string()});
  run = run_tool("vexa-render", args);
  EXPECT_THAT(run.err, ::testing::HasSubstr("(use --format float32 to keep them)"));
}

TEST(RenderListing, ShowsTheValuesAfterTheSettingsGiven)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  // Runs without input or output audio: it applies preset 1, sets the Threshold to -25 on top of
  // it and writes the result to s.vstpreset for the runs below.
  ToolRun run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--preset", "1", "--set", "Threshold=-25",
                                         "--save-state", (dir / "s.vstpreset").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  // A new process without --state starts from the plug-in's defaults, so the -25 saved above must
  // not appear.
  run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--list-params"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(row_of(run.out, "Threshold"), ::testing::EndsWith("0.0 dB"));

  // Now the state is loaded before the listing, which has to show the saved value and not the
  // default.
  run = run_tool("vexa-render",
                 {"--plugin", our_bundle().string(), "--state", (dir / "s.vstpreset").string(), "--list-params"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(row_of(run.out, "Threshold"), ::testing::EndsWith("-25.0 dB"));

  // With both given, --set is applied over the loaded state: -12 replaces the saved -25.
  run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--state", (dir / "s.vstpreset").string(), "--set",
                                 "Threshold=-12", "--list-params"});
  EXPECT_THAT(row_of(run.out, "Threshold"), ::testing::EndsWith("-12.0 dB"));
}

TEST(DemoSays, AClampedThresholdOnceAndLabelsWithTheValueUsed)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  const ToolRun run =
      run_tool("vexa-demo", {"--plugin", our_bundle().string(), "--out", dir.path().string(), "--threshold", "-80"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Comparing the whole of stderr also proves that the notice comes only once, however many
  // renders the demo makes.
  EXPECT_EQ(run.err, "vexa-demo: Threshold=-80 is out of range, clamped to -40.0 dB\n");
  EXPECT_THAT(run.out, ::testing::HasSubstr("with Threshold -40 dB"));
  // The labels must carry the clamped value that was really used; the requested -80 may not appear
  // anywhere in stdout.
  EXPECT_THAT(run.out, ::testing::Not(::testing::HasSubstr("-80")));
}

}  // namespace
}  // namespace Vexa::render::test
