// What vexa-render does to the files around it: an interrupted render leaves neither its
// hidden temporary file nor a changed OUTPUT, and a replaced OUTPUT keeps its mode.

#include "render_test_support.h"

#include "hosting/test_signal.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace Vexa::render::test {
namespace {

struct InterruptCase
{
  const char* name;
  int signal_number;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class RenderInterrupted : public ::testing::TestWithParam<InterruptCase>
{};

// The render blocks opening a --state FIFO nobody writes to: its temporary OUTPUT file
// exists by then, and the signal must remove it.
TEST_P(RenderInterrupted, RemovesItsTemporaryFileAndLeavesTheTargetAsItWas)
{
  if (!have_our_bundle()) {
    GTEST_SKIP() << "VexaTintrel bundle not built";
  }
  TempDir dir;
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(5000, 48000)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  std::ofstream(dir / "out.wav") << "previous output";
  ASSERT_EQ(::mkfifo((dir / "state.vstpreset").c_str(), 0600), 0);
  const auto before = dir.entries();

  ToolProcess render("vexa-render", {"--plugin", our_bundle().string(), "--state", (dir / "state.vstpreset").string(),
                                     (dir / "in.wav").string(), (dir / "out.wav").string()});
  bool staged = false;
  for (int i = 0; i < 1000 && !staged; ++i) {
    for (const auto& name : dir.entries()) {
      staged |= name.rfind(".out.wav.", 0) == 0;
    }
    if (!staged) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_TRUE(staged) << "the render made no temporary file";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the blocking open
  ASSERT_EQ(::kill(render.pid(), GetParam().signal_number), 0);
  const ToolRun run = render.wait();

  EXPECT_EQ(run.exit_code, 128 + GetParam().signal_number) << run.err;
  EXPECT_EQ(dir.entries(), before);
  EXPECT_EQ(file_bytes(dir / "out.wav"), "previous output");
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderInterrupted,
                         ::testing::Values(InterruptCase{"SIGINT", SIGINT}, InterruptCase{"SIGTERM", SIGTERM},
                                           InterruptCase{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderFiles, AReplacedOutputKeepsItsMode)
{
  if (!have_our_bundle()) {
    GTEST_SKIP() << "VexaTintrel bundle not built";
  }
  TempDir dir;
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(5000, 48000)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  std::ofstream(dir / "out.wav") << "previous output";
  ASSERT_EQ(::chmod((dir / "out.wav").c_str(), 0640), 0);
  const ToolRun run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--set", "Threshold=-30",
                                               (dir / "in.wav").string(), (dir / "out.wav").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  struct stat st
  {};
  ASSERT_EQ(::stat((dir / "out.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read_audio(dir / "out.wav").frames(), 5000u);
}

}  // namespace
}  // namespace Vexa::render::test
