// vexa-host render --mode: a real-time render, with the settings sent in the first block as
// a DAW sends a project's values, repeats bit for bit; it is the exact curve up to the
// hand-over one second in and the offline render from there on.

#include "render_test_support.h"

#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Vexa::render::test {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 4096;

std::vector<double> ReadRaw(const std::filesystem::path& path)
{
  const std::string bytes = file_bytes(path);
  std::vector<double> samples(bytes.size() / sizeof(double));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(double));
  return samples;
}

class HostRenderMode : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (!have_our_bundle()) {
      GTEST_SKIP() << "VexaTintrel bundle not built at " << our_bundle();
    }
    ASSERT_EQ(run_tool("vexa-host", {"demo-signal", (dir / "in.raw").string()}).exit_code, 0);
  }

  std::vector<double> Render(const std::string& mode, const std::string& name)
  {
    const ToolRun r =
        run_tool("vexa-host", {"render", our_bundle().string(), (dir / "in.raw").string(), (dir / name).string(),
                               "--set", "Threshold=-30", "--set", "Slope=4", "--rate", std::to_string(kRate), "--block",
                               std::to_string(kBlock), "--mode", mode});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return ReadRaw(dir / name);
  }

  TempDir dir;
};

TEST_F(HostRenderMode, RealTimeRendersRepeatAndMeetTheOfflineOneAtTheHandOver)
{
  const auto offline = Render("offline", "offline.raw");
  const auto first = Render("realtime", "first.raw");
  ASSERT_EQ(first.size(), offline.size());
  ASSERT_GT(first.size(), 2u * kRate);
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(Render("realtime", "again.raw"), first) << "run " << run;
  }
  EXPECT_EQ(Render("prefetch", "prefetch.raw"), first);
  // Blocks of 4096: the first one starting at or after 48000 frames is block 12, at 49152.
  constexpr std::ptrdiff_t kHandOver = 12 * kBlock;
  EXPECT_FALSE(std::equal(first.begin(), first.begin() + kHandOver, offline.begin()));
  EXPECT_TRUE(std::equal(first.begin() + kHandOver, first.end(), offline.begin() + kHandOver));
}

TEST(HostRenderModeOption, UnknownModeIsAUsageError)
{
  const ToolRun r = run_tool("vexa-host", {"render", "b.vst3", "in.raw", "out.raw", "--mode", "fast"});
  EXPECT_EQ(r.exit_code, cli::kExitUsage);
  EXPECT_EQ(r.err, "vexa-host: --mode is offline, realtime or prefetch, not fast\n");
  const ToolRun other = run_tool("vexa-host", {"info", "b.vst3", "--mode", "realtime"});
  EXPECT_EQ(other.exit_code, cli::kExitUsage);
}

}  // namespace
}  // namespace Vexa::render::test
