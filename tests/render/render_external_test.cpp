// vexa-render with a third-party VST3 effect (ZamGate from zam-plugins): any effect
// renders the same way, with its own parameters, in the sample size it supports.

#include "render_test_support.h"

#include "cli/render/vstpreset.h"
#include "hosting/test_signal.h"

#include <sndfile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Vexa::render::test {
namespace {

// Runs vexa-render with the ZamGate effect and checks its output sample for sample against the
// same plug-in driven by render_directly, then checks that its state survives a trip through a
// preset file. Each test begins with this macro, which skips it when the gate is not installed. It
// is a macro because GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would not end the test. The do-while makes it one statement that takes a semicolon.
#define REQUIRE_ZAMGATE()                                               \
  do {                                                                  \
    if (!std::filesystem::exists(kZamGate))                             \
      GTEST_SKIP() << "ZamGate is not installed (package zam-plugins)"; \
  } while (0)

// Returns a setup step for render_directly that sets the Threshold as --set does for the tool. The
// plug-in's own conversion turns decibels into the normalized value. The ASSERT leaves the lambda
// before an empty optional would be dereferenced, and db is captured by value because the function
// object outlives this call.
std::function<void(hosting::Plugin&)> zam_threshold(double db)
{
  return [db](hosting::Plugin& p) {
    const auto threshold = p.find_parameter("Threshold");
    ASSERT_TRUE(threshold.has_value());
    p.set_parameter(threshold->id, p.to_normalized(threshold->id, db));
  };
}

// The line about the Threshold in force is about our plug-in's default: another plug-in
// with a Threshold of its own gets none.
TEST(ZamGateRender, NoThresholdNotice)
{
  REQUIRE_ZAMGATE();
  TempDir dir;
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(4800, 48000)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // Asking for 32 bits matters here: without it the tool reports that it renders in 32-bit, as the
  // next test expects, and stderr would not be empty.
  const ToolRun run = run_tool("vexa-render", {"--plugin", kZamGate.string(), "--precision", "32",
                                               (dir / "in.wav").string(), (dir / "out.wav").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

TEST(ZamGateRender, EqualsTheGateDrivenDirectlyAndIsDualMono)
{
  REQUIRE_ZAMGATE();
  TempDir dir;
  const std::size_t frames = 200'000;
  Audio stereo;
  stereo.channels.push_back(hosting::make_test_signal(frames, 48000));
  std::vector<double> right(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    // The right channel is the left one rotated by 6000 frames, or 125 ms, so a gate that linked
    // or swapped the channels would give other samples.
    right[i] = stereo.channels[0][(i + 6000) % frames];
  }
  stereo.channels.push_back(right);
  write_audio(dir / "in.wav", stereo, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

  // The block size equals the 256 passed to render_directly below, so both runs cut the signal at
  // the same frames.
  const ToolRun run = run_tool("vexa-render", {"--plugin", kZamGate.string(), "--set", "Threshold=-30", "--block",
                                               "256", (dir / "in.wav").string(), (dir / "out.wav").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.err, ::testing::HasSubstr("rendering in 32-bit"));  // the gate has no 64-bit path
  const Audio out = read_audio(dir / "out.wav");
  ASSERT_EQ(out.channels.size(), 2u);
  ASSERT_EQ(out.frames(), frames);
  for (std::size_t c = 0; c < 2; ++c) {
    // The file holds floats, so the input was already float: the 32-bit path is exact.
    const Audio in = read_audio(dir / "in.wav");
    // Each channel is rendered alone as a mono signal. Exact equality with the matching channel of
    // the stereo file shows that neither channel influenced the other.
    const auto want =
        render_directly(kZamGate, in.channels[c], 48000, 256, hosting::Precision::Float32, zam_threshold(-30));
    EXPECT_EQ(out.channels[c], want) << "channel " << c;
  }
  // The comparison above would also hold if both ways handed the input through unchanged.
  EXPECT_NE(out.channels[0], read_audio(dir / "in.wav").channels[0]) << "the gate did something";
}

TEST(ZamGateRender, ListsParametersAndKeepsItsStateInAPresetFile)
{
  REQUIRE_ZAMGATE();
  TempDir dir;
  ToolRun run = run_tool("vexa-render", {"--plugin", kZamGate.string(), "--list-params"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::HasSubstr("Threshold"));
  EXPECT_THAT(run.out, ::testing::HasSubstr("Release"));
  run = run_tool("vexa-render", {"--plugin", kZamGate.string(), "--list-presets"});
  // Only the exit code is checked, so the listing may be empty.
  EXPECT_EQ(run.exit_code, 0);

  const auto first = dir / "gate.vstpreset";
  // No input or output is named: with --save-state the tool can set parameters and write the
  // preset without rendering.
  run = run_tool("vexa-render", {"--plugin", kZamGate.string(), "-q", "--set", "Threshold=-42", "--set", "Release=250",
                                 "--save-state", first.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const PresetFile preset = read_preset(first);
  EXPECT_EQ(preset.class_id, "2046504473616C635441475A00000000");

  const auto second = dir / "again.vstpreset";
  run = run_tool("vexa-render",
                 {"--plugin", kZamGate.string(), "-q", "--state", first.string(), "--save-state", second.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Loading the state and saving it again must give the same bytes, so nothing is lost or
  // reordered on the way through the plug-in.
  EXPECT_EQ(file_bytes(second), file_bytes(first));

  // A preset of the gate is refused by our plug-in.
  if (have_our_bundle()) {
    // A readable input rules out the input file as the reason for exit code 1.
    write_audio(dir / "in.wav", mono(hosting::make_test_signal(1000, 48000)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--state", first.string(),
                                   (dir / "in.wav").string(), (dir / "out.wav").string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, ::testing::HasSubstr("is a preset for another plug-in"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
  }
}

}  // namespace
}  // namespace Vexa::render::test
