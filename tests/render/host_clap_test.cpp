// vexa-host with a .clap: the listing of every plug-in, renders equal to the VST3 module's
// bit for bit in each process mode the render extension maps (offline, and real time with
// its hand-over), and the commands that read only a VST3 bundle refusing it.

#include "render_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Vexa::render::test {
namespace {

const std::filesystem::path kClap = std::filesystem::path(VEXA_BINARY_DIR) / "VexaTintrel.clap";

// GoogleTest builds a new fixture for each test, so every test has its own temporary folder and
// its own in.raw.
class HostClap : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // A skip in SetUp also keeps the test body from running. Both plug-in formats are needed, as
    // the renders of one are compared with the other's.
    if (!have_our_bundle() || !std::filesystem::exists(kClap)) {
      GTEST_SKIP() << "VexaTintrel bundle or .clap not built";
    }
    ASSERT_EQ(run_tool("vexa-host", {"demo-signal", (dir / "in.raw").string()}).exit_code, 0);
  }

  // Returns the raw output bytes. The file name joins plug-in, mode and precision, as in
  // "VexaTintrel.clapoffline64.raw", so no render overwrites another. The exit code is checked
  // with EXPECT because ASSERT cannot be used in a function that returns a value.
  std::string Render(const std::filesystem::path& plugin, const std::string& mode, const std::string& bits)
  {
    const std::string out = (dir / (plugin.filename().string() + mode + bits + ".raw")).string();
    const ToolRun r = run_tool(
        "vexa-host", {"render", plugin.string(), (dir / "in.raw").string(), out, "--set", "Threshold=-30", "--set",
                      "Slope=4", "--rate", "48000", "--block", "1024", "--mode", mode, "--precision", bits});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return file_bytes(out);
  }

  TempDir dir;
};

TEST_F(HostClap, InfoListsEveryPluginItsPortsParametersPresetsAndTheScan)
{
  const ToolRun r = run_tool("vexa-host", {"info", kClap.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Each text is searched for on its own, so neither the order of the lines nor what stands
  // between them matters.
  for (const char* line :
       {"clap entry: CLAP 1.2.10, 3 plug-ins", "id \"example.quorlane.vexatintrel\"",
        "id \"example.quorlane.vexatintrel.stereo\"", "id \"example.quorlane.vexatintrel.sidechain\"",
        "features audio-effect, expander, mono", "parameters: 12", "\"Bypass\" range 0 .. 1", "presets: 2",
        "\"Serial Expansion\" load key \"0\"", "scan: load "}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  const ToolRun stereo = run_tool("vexa-host", {"info", kClap.string(), "--class", "VexaTintrel Stereo"});
  ASSERT_EQ(stereo.exit_code, 0) << stereo.err;
  EXPECT_NE(stereo.out.find("port input 1: id 1 \"Sidechain\", 2 channels"), std::string::npos) << stereo.out;
}

TEST_F(HostClap, RendersEqualTheVst3ModulesInEveryMode)
{
  for (const char* mode : {"offline", "realtime"}) {
    for (const char* bits : {"64", "32"}) {
      const std::string clap = Render(kClap, mode, bits);
      // Keeps two empty or cut-off outputs from passing as equal.
      ASSERT_GT(clap.size(), 100000u);
      // Compared inside EXPECT_TRUE so that a failure prints the mode and precision instead of the
      // binary contents of both files.
      EXPECT_TRUE(clap == Render(our_bundle(), mode, bits)) << mode << " " << bits;
    }
  }
}

TEST_F(HostClap, CommandsForAVst3BundleRefuseIt)
{
  // The refusal is a failure while running, exit code 1, and so is a class name that the file does
  // not hold.
  const ToolRun r = run_tool("vexa-host", {"moduleinfo", kClap.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("reads a VST3 bundle, not a .clap"), std::string::npos) << r.err;
  const ToolRun unknown = run_tool("vexa-host", {"info", kClap.string(), "--class", "Nothing"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_NE(unknown.err.find("no plug-in \"Nothing\""), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace Vexa::render::test
