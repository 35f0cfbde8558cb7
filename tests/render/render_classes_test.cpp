// vexa-render with the module's three classes: a stereo file linked by default, --dual-mono,
// --class, --sidechain (bit identity with the main input as its own key, a shorter key, a
// key at another rate or with channels the class cannot take), one state for all classes,
// and what vexa-host info lists.

#include "render_test_support.h"

#include "hosting/test_signal.h"

#include <sndfile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Vexa::render::test {
namespace {

using ::testing::HasSubstr;

constexpr double kRate = 48000;
constexpr std::size_t kFrames = 96'000;
constexpr int kDouble = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;

#define REQUIRE_OUR_BUNDLE()                                              \
  do {                                                                    \
    if (!have_our_bundle())                                               \
      GTEST_SKIP() << "VexaTintrel bundle not built at " << our_bundle(); \
  } while (0)

// Left: the test signal; right: the same at half the level from another moment, so each
// channel alone would get other gains.
Audio Stereo(std::size_t frames = kFrames)
{
  Audio a;
  a.sample_rate = kRate;
  a.channels.push_back(hosting::make_test_signal(frames, kRate));
  std::vector<double> right(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    right[i] = 0.5 * a.channels[0][(i + 12345) % frames];
  }
  a.channels.push_back(right);
  return a;
}

ToolRun Render(const TempDir& dir, const std::string& in, const std::string& out, std::vector<std::string> extra = {})
{
  std::vector<std::string> args{"--plugin", our_bundle().string(), "--set", "Threshold=-30"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back((dir / in).string());
  args.push_back((dir / out).string());
  return run_tool("vexa-render", args);
}

class RenderClasses : public ::testing::Test
{
protected:
  void SetUp() override
  {
    REQUIRE_OUR_BUNDLE();
    write_audio(dir / "stereo.wav", Stereo(), kDouble);
    write_audio(dir / "mono.wav", mono(hosting::make_test_signal(kFrames, kRate)), kDouble);
  }

  TempDir dir;
};

// Linked: one gain for both channels, so the ratio of output to input is the same on both.
TEST_F(RenderClasses, AStereoFileIsRenderedLinked)
{
  const ToolRun run = Render(dir, "stereo.wav", "out.wav");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Audio in = read_audio(dir / "stereo.wav");
  const Audio out = read_audio(dir / "out.wav");
  ASSERT_EQ(out.channels.size(), 2u);
  std::size_t compared = 0;
  for (std::size_t i = 0; i < kFrames; ++i) {
    if (std::fabs(in.channels[0][i]) > 1e-3 && std::fabs(in.channels[1][i]) > 1e-3) {
      ASSERT_NEAR(out.channels[0][i] / in.channels[0][i], out.channels[1][i] / in.channels[1][i], 1e-9) << i;
      ++compared;
    }
  }
  EXPECT_GT(compared, kFrames / 4);

  // Dual mono gives each channel its own gain, so the two renders differ.
  ASSERT_EQ(Render(dir, "stereo.wav", "dual.wav", {"--dual-mono"}).exit_code, 0);
  EXPECT_NE(read_audio(dir / "dual.wav").channels[1], out.channels[1]);
}

// Equal channels through the linked class: each is the mono class's render, bit for bit.
TEST_F(RenderClasses, EqualChannelsGiveTheMonoRenderOnEach)
{
  Audio twin = read_audio(dir / "mono.wav");
  twin.channels.push_back(twin.channels[0]);
  write_audio(dir / "twin.wav", twin, kDouble);
  ASSERT_EQ(Render(dir, "twin.wav", "twin-out.wav").exit_code, 0);
  ASSERT_EQ(Render(dir, "mono.wav", "mono-out.wav").exit_code, 0);
  const Audio linked = read_audio(dir / "twin-out.wav");
  const Audio alone = read_audio(dir / "mono-out.wav");
  EXPECT_EQ(linked.channels[0], alone.channels[0]);
  EXPECT_EQ(linked.channels[1], alone.channels[0]);
}

TEST_F(RenderClasses, TheMonoClassByNameIsDualMono)
{
  ASSERT_EQ(Render(dir, "stereo.wav", "dual.wav", {"--dual-mono"}).exit_code, 0);
  const ToolRun run = Render(dir, "stereo.wav", "named.wav", {"--class", "VexaTintrel"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(file_bytes(dir / "named.wav"), file_bytes(dir / "dual.wav"));
}

// The main input as its own key: the same output, bit for bit, as no side-chain.
TEST_F(RenderClasses, TheInputAsItsOwnSideChainChangesNothing)
{
  for (const char* name : {"mono", "stereo"}) {
    const std::string in = std::string(name) + ".wav";
    ASSERT_EQ(Render(dir, in, "plain.wav").exit_code, 0) << name;
    const ToolRun run = Render(dir, in, "keyed.wav", {"--sidechain", (dir / in).string()});
    ASSERT_EQ(run.exit_code, 0) << name << ": " << run.err;
    EXPECT_EQ(read_audio(dir / "keyed.wav").channels, read_audio(dir / "plain.wav").channels) << name;
  }
}

// A key that stops early keys the rest from silence, says so, and the output keeps the
// input's length; a silent key turns the input down further than its own level does.
TEST_F(RenderClasses, AShorterSideChainGoesOnAsSilence)
{
  write_audio(dir / "short.wav", mono(hosting::make_test_signal(kFrames / 2, kRate)), kDouble);
  const ToolRun run = Render(dir, "mono.wav", "keyed.wav", {"--sidechain", (dir / "short.wav").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("--sidechain short.wav is shorter than the input (48000 of 96000 frames)"));
  const Audio keyed = read_audio(dir / "keyed.wav");
  ASSERT_EQ(keyed.frames(), kFrames);
  ASSERT_EQ(Render(dir, "mono.wav", "plain.wav").exit_code, 0);
  const Audio plain = read_audio(dir / "plain.wav");
  // The first half is keyed by the input itself: as the plain render.
  EXPECT_EQ(std::vector<double>(keyed.channels[0].begin(), keyed.channels[0].begin() + kFrames / 2),
            std::vector<double>(plain.channels[0].begin(), plain.channels[0].begin() + kFrames / 2));
  double silentKeyed = 0, plainEnergy = 0;
  for (std::size_t i = kFrames / 2 + 4800; i < kFrames; ++i) {
    silentKeyed += keyed.channels[0][i] * keyed.channels[0][i];
    plainEnergy += plain.channels[0][i] * plain.channels[0][i];
  }
  EXPECT_LT(silentKeyed, 0.01 * plainEnergy);
}

TEST_F(RenderClasses, AMonoKeyKeysBothChannelsOfAStereoFile)
{
  const ToolRun run = Render(dir, "stereo.wav", "keyed.wav", {"--sidechain", (dir / "mono.wav").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_audio(dir / "keyed.wav").channels.size(), 2u);
}

struct Refusal
{
  const char* name;
  std::vector<std::string> extra;  // after the key file is written; KEY stands for its path
  const char* input;
  const char* message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class RenderClassRefusals : public RenderClasses, public ::testing::WithParamInterface<Refusal>
{};

TEST_P(RenderClassRefusals, AreAWrongCommandLine)
{
  Audio key44 = mono(hosting::make_test_signal(4410, 44100), 44100);
  write_audio(dir / "key44.wav", key44, kDouble);
  Audio three = Stereo(4800);
  three.channels.push_back(three.channels[0]);
  write_audio(dir / "three.wav", three, kDouble);
  std::vector<std::string> extra;
  for (const std::string& a : GetParam().extra) {
    extra.push_back(a.rfind("KEY:", 0) == 0 ? (dir / a.substr(4)).string() : a);
  }
  const ToolRun run = Render(dir, GetParam().input, "out.wav", extra);
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_THAT(run.err, HasSubstr(GetParam().message));
  EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderClassRefusals,
    ::testing::Values(
        Refusal{"OtherRate", {"--sidechain", "KEY:key44.wav"}, "mono.wav", "the side-chain needs the input's rate"},
        Refusal{"StereoKeyForAMonoClass",
                {"--sidechain", "KEY:stereo.wav"},
                "mono.wav",
                "\"VexaTintrel Sidechain\" cannot take 1 channel keyed from a side-chain of 2 channels"},
        Refusal{"ThreeChannelKey",
                {"--sidechain", "KEY:three.wav"},
                "stereo.wav",
                "\"VexaTintrel Stereo\" cannot take 2 channels keyed from a side-chain of 3 channels"},
        Refusal{"MonoClassKeyed",
                {"--class", "VexaTintrel", "--sidechain", "KEY:mono.wav"},
                "mono.wav",
                "\"VexaTintrel\" cannot take 1 channel keyed from a side-chain of 1 channel"},
        Refusal{"DualMonoKeyOfOtherChannels",
                {"--dual-mono", "--sidechain", "KEY:three.wav"},
                "stereo.wav",
                "a 3-channel side-chain does not fit 2 channels"},
        Refusal{"UnknownClass",
                {"--class", "VexaTintrel Surround"},
                "stereo.wav",
                "no class \"VexaTintrel Surround\" in the module (classes: \"VexaTintrel\", \"VexaTintrel Stereo\", "
                "\"VexaTintrel Sidechain\")"}),
    [](const auto& info) { return std::string(info.param.name); });

// Dual mono and keyed: each channel keyed from the key's channel of the same index.
TEST_F(RenderClasses, DualMonoKeysEachChannelFromItsOwnKeyChannel)
{
  ASSERT_EQ(Render(dir, "stereo.wav", "dual.wav", {"--dual-mono"}).exit_code, 0);
  const ToolRun run =
      Render(dir, "stereo.wav", "keyed.wav", {"--dual-mono", "--sidechain", (dir / "stereo.wav").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_audio(dir / "keyed.wav").channels, read_audio(dir / "dual.wav").channels);
}

// A .vstpreset saved with the stereo class loads into the mono class, and back.
TEST_F(RenderClasses, APresetOfOneClassLoadsIntoAnother)
{
  const std::string preset = (dir / "stereo.vstpreset").string();
  ToolRun run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--class", "VexaTintrel Stereo", "--set",
                                         "Threshold=-22", "--save-state", preset});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--state", preset, "--list-params"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("-22.0 dB"));
  run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--class", "VexaTintrel Sidechain", "--state",
                                 preset, "--list-params"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("-22.0 dB"));
}

TEST_F(RenderClasses, AStereoReportHasAPicturePerChannel)
{
  const ToolRun run = Render(dir, "stereo.wav", "out.wav", {"--report", (dir / "report").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const char* name : {"levels.png", "levels-ch1.png", "levels-ch2.png"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / "report" / name)) << name;
  }
}

TEST(VexaHostInfo, ListsEveryClassWithItsBuses)
{
  REQUIRE_OUR_BUNDLE();
  const ToolRun run = run_tool("vexa-host", {"info", our_bundle().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("class 1: cid F2AEE70D00DE4F4E516F726C6C767332, name \"VexaTintrel Stereo\""));
  EXPECT_THAT(run.out, HasSubstr("class 2: cid F2AEE70D00DE4F4E516F726C6C766B32, name \"VexaTintrel Sidechain\""));
  EXPECT_THAT(run.out, HasSubstr("instance \"VexaTintrel Stereo\""));
  EXPECT_THAT(run.out, HasSubstr("bus audio input 1: \"Sidechain\", aux, 2 channels, arrangement 0x3, flags 0"));
  EXPECT_THAT(run.out, HasSubstr("bus audio input 1: \"Sidechain\", aux, 1 channel, arrangement 0x80000, flags 0"));
  const ToolRun one = run_tool("vexa-host", {"info", our_bundle().string(), "--class", "VexaTintrel Sidechain"});
  ASSERT_EQ(one.exit_code, 0) << one.err;
  EXPECT_THAT(one.out, HasSubstr("instance \"VexaTintrel Sidechain\""));
  EXPECT_THAT(one.out, ::testing::Not(HasSubstr("instance \"VexaTintrel Stereo\"")));
}

}  // namespace
}  // namespace Vexa::render::test
