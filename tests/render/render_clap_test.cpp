// vexa-render --plugin NAME.clap: renders through the CLAP plug-in equal the VST3 bundle's
// byte for byte (mono and stereo files, the linked, dual-mono and keyed layouts, presets,
// settings and bypass, 32-bit float output), and the options a CLAP plug-in cannot take
// refused as a wrong command line.

#include "render_test_support.h"

#include "hosting/test_signal.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Vexa::render::test {
namespace {

// Renders the same input with the same options twice through vexa-render, once with the VST3
// bundle and once with the .clap file, and compares the two output files as raw bytes. The fixture
// writes a mono and a stereo input into its temporary directory before each test, and Render
// builds the command line around them. The second test covers command lines that must end with
// exit code 2 for a CLAP plug-in and leave no output file.
constexpr double kRate = 48000;
constexpr std::size_t kFrames = 24'000;
const std::filesystem::path kClap = std::filesystem::path(VEXA_BINARY_DIR) / "VexaTintrel.clap";

class RenderClap : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Both plug-ins are needed, since the VST3 render is the reference for the CLAP one. A skip in
    // SetUp also keeps the test body from running.
    if (!have_our_bundle() || !std::filesystem::exists(kClap)) {
      GTEST_SKIP() << "VexaTintrel bundle or .clap not built";
    }
    const std::vector<double> signal = hosting::make_test_signal(kFrames, kRate);
    write_audio(dir / "mono.wav", mono(signal), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The right channel at half the level from another moment: linked and dual mono differ.
    Audio stereo = mono(signal);
    std::vector<double> right(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
      // The index wraps so that the right channel is as long as the left: frame 17211 takes
      // signal[0], because 17211 + 6789 = 24000.
      right[i] = 0.5 * signal[(i + 6789) % kFrames];
    }
    stereo.channels.push_back(right);
    write_audio(dir / "stereo.wav", stereo, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  }

  ToolRun Render(const std::filesystem::path& plugin, const std::vector<std::string>& options, const std::string& input,
                 const std::string& output)
  {
    // 32-bit float output leaves out rounding to integer steps, which could hide a small
    // difference between the two plug-ins.
    std::vector<std::string> args{"--quiet", "--plugin", plugin.string(), "--format", "wav:float32"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back((dir / input).string());
    args.push_back((dir / output).string());
    return run_tool("vexa-render", args);
  }

  TempDir dir;
};

struct Case
{
  const char* input;
  std::vector<std::string> options;
};

TEST_F(RenderClap, RendersEqualTheVst3BundlesByteForByte)
{
  const std::string sidechain = (dir / "stereo.wav").string();
  const std::string mono_key = (dir / "mono.wav").string();
  const Case cases[] = {
      {"mono.wav", {"--set", "Threshold=-30", "--set", "Slope=4"}},
      {"stereo.wav", {"--set", "Threshold=-30", "--set", "Slope=4"}},
      {"stereo.wav", {"--dual-mono", "--set", "Threshold=-25"}},
      {"stereo.wav", {"--class", "VexaTintrel", "--preset", "Parallel Expansion", "--precision", "32"}},
      {"stereo.wav", {"--sidechain", mono_key, "--set", "Threshold=-30"}},
      {"stereo.wav", {"--sidechain", sidechain, "--set", "RMS=30", "--set", "Make up=3"}},
      {"mono.wav", {"--sidechain", mono_key, "--set", "Threshold=-35"}},
      {"mono.wav", {"--bypass"}},
  };
  for (const Case& c : cases) {
    std::string label = c.input;
    for (const auto& o : c.options) {
      label += " " + o;
    }
    const ToolRun vst3 = Render(our_bundle(), c.options, c.input, "vst3.wav");
    const ToolRun clap = Render(kClap, c.options, c.input, "clap.wav");
    // The two output names are reused by each case, so after a failed render the files of the case
    // before could be compared. These asserts end the test before that happens.
    ASSERT_EQ(vst3.exit_code, 0) << label << ": " << vst3.err;
    ASSERT_EQ(clap.exit_code, 0) << label << ": " << clap.err;
    const std::string expected = file_bytes(dir / "vst3.wav");
    // One channel of 24000 float samples takes 96000 bytes, and the header comes on top. Without
    // this bound two empty outputs would count as equal.
    ASSERT_GT(expected.size(), kFrames * 4) << label;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the bytes of both files, as
    // EXPECT_EQ would.
    EXPECT_TRUE(file_bytes(dir / "clap.wav") == expected) << label;
  }
}

TEST_F(RenderClap, OptionsForAVst3BundleAreAWrongCommandLine)
{
  const std::vector<std::vector<std::string>> refused = {
      {"--state", (dir / "a.vstpreset").string(), (dir / "mono.wav").string(), (dir / "out.wav").string()},
      {"--save-state", (dir / "a.vstpreset").string()},
      {"--list-params"},
      {"--list-presets"},
  };
  for (const auto& options : refused) {
    // Built without Render, which would add --format and the two file names. The fixture never
    // creates a.vstpreset, so the refusal has to come from the option itself and not from reading
    // the file.
    std::vector<std::string> args{"--plugin", kClap.string()};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun r = run_tool("vexa-render", args);
    EXPECT_EQ(r.exit_code, 2) << options[0] << ": " << r.err;
    EXPECT_NE(r.err.find(options[0] + " applies to a VST3 bundle, not to a CLAP plug-in"), std::string::npos) << r.err;
  }
  // Only the --state case names out.wav, so this checks that its refusal came before any output
  // was created.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
  const ToolRun layout = Render(kClap, {"--class", "VexaTintrel Sidechain", "--sidechain", (dir / "mono.wav").string()},
                                "stereo.wav", "out.wav");
  EXPECT_EQ(layout.exit_code, 2) << layout.err;
}

}  // namespace
}  // namespace Vexa::render::test
