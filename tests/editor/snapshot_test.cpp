// vexa-host snapshot: the editor as the tool's own host window shows it, written as PNG.

#include "hosting/png_file.h"
#include "tests/editor/bundle_editor.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace Vexa::test {
namespace {

namespace fs = std::filesystem;

// Runs the vexa-host command line tool as a child process and judges it by its exit status, its
// error output and the PNG it leaves. Successful runs are compared pixel for pixel with a surface
// drawn directly in this process with the same parameter values, once on an X server the tool
// starts itself, once on the display given, and at larger scales. Failing runs must explain
// themselves in one line and leave no file.
const std::string kTool = VEXA_BINARY_DIR "/cli/vexa-host";
// Starts with a space because it is appended straight after the quoted PNG path or the scale
// factor. The values must match those set in Expected() and in the scale test.
const std::string kSettings = " --set Power=25 --set Threshold=-20";

struct ToolRun
{
  // Exit code, or -1 when the shell did not end by a normal exit.
  int status;
  std::string err;
};

/// Runs vexa-host with `args`; `env` goes in front (e.g. "env -u DISPLAY").
ToolRun VexaHost(const std::string& args, const std::string& env = "")
{
  // The process id keeps test processes that run at the same time from sharing this file.
  const fs::path err = fs::temp_directory_path() / ("vexa_snapshot_err_" + std::to_string(::getpid()));
  // The shell splits `args` as it stands, so callers quote their own paths. With an empty `env`
  // the tool inherits this process's environment, DISPLAY included.
  const int raw = std::system((env + " '" + kTool + "' " + args + " >/dev/null 2>'" + err.string() + "'").c_str());
  std::ifstream in(err);
  // std::system returns a wait status, not the exit code, so it has to be decoded first.
  ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(std::istreambuf_iterator<char>(in), {})};
  fs::remove(err);
  return r;
}

// Builds the name without creating the file; SnapshotErrors relies on that when it checks that no
// PNG exists.
fs::path TempPng(const std::string& name)
{
  return fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".png");
}

/// What the panel shows with Power at 25 ms and Threshold at -20 dB.
std::vector<std::uint32_t> Expected()
{
  return HeadlessEditor([](VexaTintrel& plug, gui::IGraphics&) {
    plug.GetParam(0)->SetFromNormalized(0.5);
    plug.GetParam(3)->SetFromNormalized(0.5);
    // Comes after both parameters are set, since it carries their values over to the editor's
    // controls.
    plug.SyncEditorFromAllParameters();
  });
}

void ExpectSnapshot(const fs::path& png)
{
  const hosting::RgbImage image = hosting::read_png(png.string());
  EXPECT_EQ(image.width, 1158);
  EXPECT_EQ(image.height, 155);
  EXPECT_EQ(CountDifferent(image.pixels, Expected()), 0u);
}

TEST(Snapshot, StartsAnXServerOfItsOwnWithoutDisplay)
{
  if (!hosting::XvfbServer::available()) {
    GTEST_SKIP() << "Xvfb is not installed";
  }
  const fs::path png = TempPng("vexa_snapshot_own");
  const ToolRun r = VexaHost("snapshot '" VEXA_BUNDLE_PATH "' '" + png.string() + "'" + kSettings, "env -u DISPLAY");
  // Stops here on failure, with the tool's own message, rather than going on to read a PNG that
  // may not exist.
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectSnapshot(png);
  fs::remove(png);
}

class SnapshotOnDisplay : public XServerTest
{};

TEST_F(SnapshotOnDisplay, UsesTheDisplayGiven)
{
  const fs::path png = TempPng("vexa_snapshot_display");
  const ToolRun r = VexaHost("snapshot '" VEXA_BUNDLE_PATH "' '" + png.string() + "'" + kSettings);
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectSnapshot(png);
  fs::remove(png);
}

// --scale: the view is given the factor before its size is asked, and the PNG is the
// editor drawn at that scale, as the plug-in draws it itself.
TEST(Snapshot, ScaleDrawsTheEditorLarger)
{
  if (!hosting::XvfbServer::available()) {
    GTEST_SKIP() << "Xvfb is not installed";
  }
  struct Case
  {
    // `factor` is the text for the command line and `scale` the same number for the direct
    // drawing; keep the two equal.
    const char* factor;
    double scale;
    std::int32_t width, height;
  };
  // The panel is 1158 x 155. At 1.5 the height is 232.5, and 233 is expected, so a half pixel
  // rounds up.
  for (const Case c : {Case{"2", 2.0, 2316, 310}, Case{"1.5", 1.5, 1737, 233}}) {
    const fs::path png = TempPng("vexa_snapshot_scaled");
    const ToolRun r = VexaHost("snapshot '" VEXA_BUNDLE_PATH "' '" + png.string() + "' --scale " + c.factor + kSettings,
                               "env -u DISPLAY");
    ASSERT_EQ(r.status, 0) << r.err;
    const hosting::RgbImage image = hosting::read_png(png.string());
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    const auto expected = HeadlessEditor([&c](VexaTintrel& plug, gui::IGraphics& surface) {
      plug.GetParam(0)->SetFromNormalized(0.5);
      plug.GetParam(3)->SetFromNormalized(0.5);
      plug.SyncEditorFromAllParameters();
      surface.SetContentScale(c.scale);
    });
    EXPECT_EQ(CountDifferent(image.pixels, expected), 0u) << c.factor;
    fs::remove(png);
  }
}

struct BadSnapshot
{
  const char* name;
  const char* args;  // after BUNDLE; OUT stands for the PNG path
  // 2 when the command line itself is wrong, 1 when it is well formed but a name, value or path in
  // it fails.
  int status;
  const char* message;
};

void PrintTo(const BadSnapshot& c, std::ostream* os) { *os << c.name; }

class SnapshotErrors : public XServerTest, public ::testing::WithParamInterface<BadSnapshot>
{};

TEST_P(SnapshotErrors, FailWithOneLineAndWriteNothing)
{
  const BadSnapshot& c = GetParam();
  const fs::path png = TempPng("vexa_snapshot_bad");
  std::string args = c.args;
  // Swaps the three letters OUT for the quoted path: "OUT --scale 4" becomes "'<png>' --scale 4".
  // Arguments without OUT, such as the empty ones, run unchanged.
  if (const auto at = args.find("OUT"); at != std::string::npos) {
    args = args.substr(0, at) + "'" + png.string() + "'" + args.substr(at + 3);
  }
  const ToolRun r = VexaHost("snapshot '" VEXA_BUNDLE_PATH "' " + args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // Counting newlines makes sure that the message is one complete line, with no usage text or
  // second error after it.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(fs::exists(png));
}

// The names become test name suffixes, so they must be unique and free of spaces and punctuation.
// The scales 0.5 and 4 lie on either side of the accepted range.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotErrors,
    ::testing::Values(BadSnapshot{"NoPngPath", "", 2, "usage"},
                      BadSnapshot{"SetWithoutValue", "OUT --set Power", 2, "--set needs NAME=VALUE"},
                      BadSnapshot{"UnknownParameter", "OUT --set Nope=1", 1, "no parameter \"Nope\""},
                      BadSnapshot{"UnreadableValue", "OUT --set Power=fast", 1, "does not read the value \"fast\""},
                      BadSnapshot{"UnwritablePath", "/nonexistent-dir/x.png", 1, "cannot write /nonexistent-dir/x.png"},
                      BadSnapshot{"ScaleBelowOne", "OUT --scale 0.5", 2, "--scale needs a number from 1 to 3"},
                      BadSnapshot{"ScaleAboveThree", "OUT --scale 4", 2, "--scale needs a number from 1 to 3"},
                      BadSnapshot{"ScaleNotANumber", "OUT --scale big", 2, "--scale needs a number"}),
    [](const ::testing::TestParamInfo<BadSnapshot>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Vexa::test
