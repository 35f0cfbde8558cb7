// vexa-render against the plug-in driven directly: the render must be the plug-in's own
// processing, block by block, with nothing added or drained.

#include "render_test_support.h"

#include "hosting/test_signal.h"

#include <sndfile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include <unistd.h>

namespace Vexa::render::test {
namespace {

constexpr double kRate = 48000;
// The length is a multiple of none of the block sizes used below, so each render ends in a short
// block. With blocks of 512, 585 full ones cover 299520 frames and 480 remain.
constexpr std::size_t kFrames = kSettleFrames + 300'000;

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test run on.
#define REQUIRE_OUR_BUNDLE()                                              \
  do {                                                                    \
    if (!have_our_bundle())                                               \
      GTEST_SKIP() << "VexaTintrel bundle not built at " << our_bundle(); \
  } while (0)

/// Exact equality from kSettleFrames on; before it, the same signal within the gain
/// table's quantisation (see kSettleFrames), which never exceeds the input's magnitude.
void expect_same_render(const std::vector<double>& got, const std::vector<double>& want,
                        const std::vector<double>& input)
{
  // The loops below index both vectors by the same position, so unequal lengths must stop here. A
  // fatal failure returns from this helper, not from the test that called it.
  ASSERT_EQ(got.size(), want.size());
  std::size_t mismatches = 0;
  for (std::size_t i = kSettleFrames; i < got.size(); ++i) {
    // The counter moves only when the samples differ, because && stops before it otherwise. The
    // first three differences are printed and the rest just counted, so a wholly wrong render does
    // not flood the log. A NaN differs from everything, itself included, and so counts too.
    if (got[i] != want[i] && mismatches++ < 3) {
      ADD_FAILURE() << "frame " << i << ": " << got[i] << " != " << want[i];
    }
  }
  EXPECT_EQ(mismatches, 0u);
  for (std::size_t i = 0; i < kSettleFrames; ++i) {
    // The comparison is negated rather than written with > so that a NaN in either render fails as
    // well. The 1e-12 leaves room for rounding where the input is zero. With kSettleFrames at 0
    // this loop has no frames to visit.
    if (!(std::fabs(got[i] - want[i]) <= std::fabs(input[i]) + 1e-12)) {
      ADD_FAILURE() << "frame " << i << " differs by more than the input: " << got[i] << " vs " << want[i];
      break;
    }
  }
}

struct MatchCase
{
  int block;
  int bits;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter, so it must
// stay in the namespace of MatchCase.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.block << "-frame blocks, " << c.bits << "-bit"; }

class RenderMatchesPlugin : public ::testing::TestWithParam<MatchCase>
{};

TEST_P(RenderMatchesPlugin, SameSamplesAsTheHostLibraryDrivingTheBundle)
{
  REQUIRE_OUR_BUNDLE();
  const auto [block, bits] = GetParam();
  TempDir dir;
  const std::vector<double> input = hosting::make_test_signal(kFrames, kRate);
  // A file of doubles stores the signal without rounding. The tool and the direct render then
  // start from identical samples, which the exact comparison depends on.
  write_audio(dir / "in.wav", mono(input), SF_FORMAT_WAV | SF_FORMAT_DOUBLE);

  // The tool gets the preset by name and the threshold as text, while the direct render below uses
  // index 0 and the number -30. Both routes must end in the same settings for the samples to
  // agree.
  const ToolRun run =
      run_tool("vexa-render", {"--plugin", our_bundle().string(), "--preset", "Serial Expansion", "--set",
                               "Threshold=-30", "--block", std::to_string(block), "--precision", std::to_string(bits),
                               (dir / "in.wav").string(), (dir / "out.wav").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Audio out = read_audio(dir / "out.wav");
  // No --format is given, so the output takes over the input's format. Were it a narrower one, the
  // file would round the samples and exact equality could not hold.
  EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  ASSERT_EQ(out.channels.size(), 1u);

  const auto precision = bits == 64 ? hosting::Precision::Float64 : hosting::Precision::Float32;
  // The reference runs with the same block size and precision as the tool, so a difference comes
  // from how the tool drives the plug-in and not from another way of cutting up the signal.
  const std::vector<double> want =
      render_directly(our_bundle(), input, kRate, block, precision, preset_and_threshold(0, -30));
  expect_same_render(out.channels[0], want, input);

  if (bits == 32) {
    // The 32-bit path rounds the samples to float at the boundary: within float rounding
    // of the 64-bit processing.
    const std::vector<double> exact =
        render_directly(our_bundle(), input, kRate, block, hosting::Precision::Float64, preset_and_threshold(0, -30));
    // The assertion ends the test at the first frame outside the tolerance, instead of reporting
    // up to 300000 of them.
    for (std::size_t i = kSettleFrames; i < exact.size(); ++i) {
      ASSERT_NEAR(out.channels[0][i], exact[i], 1e-6) << "frame " << i;
    }
  }
}

// The sizes cover a common power of two, an odd size and a large one; 97 fits 3092 times into
// 300000 and leaves a last block of 76 frames. The name function may return only letters, digits
// and underscores, and a different name for each case, as in Block97_64bit.
INSTANTIATE_TEST_SUITE_P(Blocks, RenderMatchesPlugin,
                         ::testing::Values(MatchCase{512, 64}, MatchCase{97, 64}, MatchCase{4096, 64},
                                           MatchCase{512, 32}),
                         [](const auto& info) {
                           return "Block" + std::to_string(info.param.block) + "_" + std::to_string(info.param.bits) +
                                  "bit";
                         });

TEST(RenderDualMono, EachChannelEqualsTheMonoRenderOfThatChannel)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  Audio stereo;
  stereo.sample_rate = kRate;
  stereo.channels.push_back(hosting::make_test_signal(kFrames, kRate));
  std::vector<double> right(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    // The right channel is the left at half level, read 12345 frames ahead and wrapped at the end:
    // right[0] is half of left[12345], and right[287655] is half of left[0]. A gain shared by both
    // channels would therefore not match the separate mono renders.
    right[i] = 0.5 * stereo.channels[0][(i + 12345) % kFrames];  // other levels at each moment
  }
  stereo.channels.push_back(right);
  write_audio(dir / "stereo.wav", stereo, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  write_audio(dir / "left.wav", mono(stereo.channels[0]), SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  write_audio(dir / "right.wav", mono(stereo.channels[1]), SF_FORMAT_WAV | SF_FORMAT_DOUBLE);

  // The preset and parameter names are in lower case here and capitalised in the other tests, so
  // this run also needs the tool to match names without regard to case.
  const std::vector<std::string> settings{"--plugin", our_bundle().string(), "--preset", "parallel expansion",
                                          "--set",    "threshold=-25"};
  // All three runs share one list of settings, and only the stereo run adds a switch. The file
  // names must come last, input before output.
  for (const char* name : {"stereo", "left", "right"}) {
    auto args = settings;
    if (std::string(name) == "stereo") {
      args.push_back("--dual-mono");  // a stereo file is rendered linked otherwise
    }
    args.push_back((dir / (std::string(name) + ".wav")).string());
    args.push_back((dir / (std::string(name) + "-out.wav")).string());
    const ToolRun run = run_tool("vexa-render", args);
    ASSERT_EQ(run.exit_code, 0) << name << ": " << run.err;
  }
  const Audio both = read_audio(dir / "stereo-out.wav");
  ASSERT_EQ(both.channels.size(), 2u);
  // The original channel is passed only as the bound for frames before kSettleFrames; the match
  // itself is between the two renders.
  expect_same_render(both.channels[0], read_audio(dir / "left-out.wav").channels[0], stereo.channels[0]);
  expect_same_render(both.channels[1], read_audio(dir / "right-out.wav").channels[0], stereo.channels[1]);
  // And the two channels really were processed apart.
  EXPECT_NE(both.channels[0], both.channels[1]);
}

TEST(RenderBypass, OutputIsTheInputSampleForSample)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  const std::vector<double> input = hosting::make_test_signal(100'000, kRate);
  write_audio(dir / "in.wav", mono(input), SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  // The threshold is set as well, so that a bypass that failed to take hold would show up as
  // expanded quiet passages.
  const ToolRun run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--set", "Threshold=-30", "--bypass",
                                               (dir / "in.wav").string(), (dir / "out.wav").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // This compares whole vectors, so the length must agree along with each sample, with no
  // tolerance.
  EXPECT_EQ(read_audio(dir / "out.wav").channels[0], input);
}

TEST(RenderFiles, TwoRendersWithTheSameSettingsAreTheSameBytes)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  // A float WAV gets no PEAK chunk (it would carry a time stamp).
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(20'000, kRate)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  for (const char* out : {"a.wav", "b.wav"}) {
    const ToolRun run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--set", "Threshold=-30",
                                                 (dir / "in.wav").string(), (dir / out).string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The pause is needed only between the two renders, so it follows the first one.
    if (std::string(out) == "a.wav") {
      ::sleep(1);  // a time stamp would differ now
    }
  }
  EXPECT_EQ(file_bytes(dir / "a.wav"), file_bytes(dir / "b.wav"));
  EXPECT_EQ(file_bytes(dir / "a.wav").find("PEAK"), std::string::npos);
}

TEST(RenderFormats, OutputKeepsTheInputFormatRateAndChannels)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  Audio in;
  in.sample_rate = 44100;
  // Three identical channels go beyond mono and stereo, so the channel count has to come from the
  // file and not from a special case for two.
  in.channels.assign(3, hosting::make_test_signal(20'000, 44100));
  write_audio(dir / "in.aiff", in, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
  ToolRun run = run_tool("vexa-render",
                         {"--plugin", our_bundle().string(), (dir / "in.aiff").string(), (dir / "out.aiff").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Audio out = read_audio(dir / "out.aiff");
  EXPECT_EQ(out.format, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
  EXPECT_EQ(out.sample_rate, 44100);
  EXPECT_EQ(out.channels.size(), 3u);
  EXPECT_EQ(out.frames(), 20'000u);

  run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--format", "flac:pcm16",
                                 (dir / "in.aiff").string(), (dir / "out.flac").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  out = read_audio(dir / "out.flac");
  EXPECT_EQ(out.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  EXPECT_EQ(out.frames(), 20'000u);

  // Only the container is named here. The 24-bit PCM of the input cannot live in Ogg, so the
  // expected encoding is Vorbis.
  run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--format", "ogg", (dir / "in.aiff").string(),
                                 (dir / "out.ogg").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  out = read_audio(dir / "out.ogg");
  EXPECT_EQ(out.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  EXPECT_EQ(out.channels.size(), 3u);
}

TEST(RenderWarnings, OutOfRangeValueIsClampedAndSaid)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  const std::vector<double> input = hosting::make_test_signal(10'000, kRate);
  write_audio(dir / "in.wav", mono(input), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  ToolRun run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--set", "Threshold=-80",
                                         (dir / "in.wav").string(), (dir / "out.wav").string()});
  // Clamping is a warning and not an error: the render still succeeds, and the message names the
  // value that was really used. With --quiet the same run must succeed in silence.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "vexa-render: Threshold=-80 is out of range, clamped to -40.0 dB\n");
  run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--quiet", "--set", "Threshold=-80",
                                 (dir / "in.wav").string(), (dir / "out.wav").string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
}

TEST(RenderWarnings, IntegerOutputSaysHowManySamplesClipped)
{
  REQUIRE_OUR_BUNDLE();
  TempDir dir;
  std::vector<double> loud(1000, 0.5);
  // The input is a constant 0.5, about -6 dBFS and far above the -40 dB threshold. Twelve dB is a
  // factor of about 3.98, which gives 1.99, more than 16-bit PCM can hold.
  write_audio(dir / "in.wav", mono(loud), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // Above the threshold the gain is 1; Makeup Gain +12 dB takes 0.5 to about 2.
  const ToolRun run =
      run_tool("vexa-render", {"--plugin", our_bundle().string(), "--set", "Threshold=-40", "--set", "Makeup Gain=12",
                               "--format", "wav:pcm16", (dir / "in.wav").string(), (dir / "out.wav").string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.err, ::testing::HasSubstr("samples went beyond full scale and were clipped"));
  const Audio out = read_audio(dir / "out.wav");
  for (double x : out.channels[0]) {
    // The bound includes 1.0 because libsndfile reads the lowest 16-bit code, -32768, back as
    // exactly -1.0.
    ASSERT_LE(std::fabs(x), 1.0);
  }
}

}  // namespace
}  // namespace Vexa::render::test

namespace Vexa::render::test {
namespace {

TEST(RenderLatency, IsCompensatedSoTheOutputLinesUpWithTheInput)
{
  // FakeDelay delays by 100 frames and says so: the compensated render is the input.
  TempDir dir;
  std::vector<double> input = hosting::make_test_signal(10'000, kRate);
  write_audio(dir / "in.wav", mono(input), SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  // A block of 64 is shorter than the delay, so the 100 frames to drop span two blocks; with 512
  // and 4096 they end inside the first one.
  for (const char* block : {"64", "512", "4096"}) {
    const ToolRun run = run_tool("vexa-render", {"--plugin", FAKE_DELAY_BUNDLE, "--block", block,
                                                 (dir / "in.wav").string(), (dir / "out.wav").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Equal vectors also mean equal length. The tool must drop the first 100 frames and fetch 100
    // more after the input has ended, or the tail would be missing.
    EXPECT_EQ(read_audio(dir / "out.wav").channels[0], input) << "block " << block;
  }
}

}  // namespace
}  // namespace Vexa::render::test
