// What vexa-render does to the files around it: an interrupted render leaves neither its
// hidden temporary file nor a changed OUTPUT, and a replaced OUTPUT keeps its mode.

#include "render_test_support.h"

#include "cli/render/vstpreset.h"
#include "hosting/test_signal.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <tuple>

#include <fcntl.h>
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

namespace Vexa::render::test {
namespace {

/// The mono samples of a file whose header gives no length (written through a pipe).
std::vector<double> read_stream(const std::filesystem::path& path)
{
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
    return {};
  }
  std::vector<double> samples;
  double piece[4096];
  for (sf_count_t n; (n = sf_read_double(f, piece, 4096)) > 0;) {
    samples.insert(samples.end(), piece, piece + n);
  }
  sf_close(f);
  return samples;
}

// "-" stands for standard input and output, as far as libsndfile can do it.
class RenderStreams : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (!have_our_bundle()) {
      GTEST_SKIP() << "VexaTintrel bundle not built";
    }
    write_audio(dir / "in.wav", mono(hosting::make_test_signal(20'000, 48000)), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const ToolRun run = run_tool("vexa-render", with({(dir / "in.wav").string(), (dir / "file.wav").string()}));
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  std::vector<std::string> with(const std::vector<std::string>& more) const
  {
    std::vector<std::string> args{"--plugin", our_bundle().string(), "--set", "Threshold=-30"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  /// Runs vexa-render in `sh -c`, its standard output into a pipe to cat; returns its
  /// exit status and its stderr.
  std::pair<int, std::string> through_pipe(const std::string& args, const std::string& out)
  {
    const std::string tool = std::string(VEXA_BINARY_DIR) + "/cli/vexa-render";
    const std::string d = dir.path().string();
    const std::string line = "(" + tool + " --plugin " + our_bundle().string() + " --set Threshold=-30 " + args +
                             " 2>" + d + "/err; echo $? >" + d + "/rc) | cat >" + d + "/" + out;
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return {std::stoi(file_bytes(dir / "rc")), file_bytes(dir / "err")};
  }

  TempDir dir;
};

TEST_F(RenderStreams, StandardInputRendersLikeTheFile)
{
  const ToolRun run = run_tool("vexa-render", with({"-", (dir / "out.wav").string()}), dir / "in.wav");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_audio(dir / "out.wav").channels, read_audio(dir / "file.wav").channels);
}

TEST_F(RenderStreams, StandardOutputRedirectedToAFileTakesAnyFormat)
{
  const ToolRun run = run_tool("vexa-render", with({(dir / "in.wav").string(), "-"}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::ofstream(dir / "stdout.wav", std::ios::binary) << run.out;
  EXPECT_EQ(file_bytes(dir / "stdout.wav"), file_bytes(dir / "file.wav"));
}

TEST_F(RenderStreams, APipeTakesFlacAndRefusesWavWithAClearMessage)
{
  auto [rc, err] = through_pipe("--format flac " + (dir / "in.wav").string() + " -", "piped.flac");
  EXPECT_EQ(rc, 0) << err;
  EXPECT_EQ(err, "");
  const ToolRun file = run_tool("vexa-render", with({(dir / "in.wav").string(), (dir / "file.flac").string()}));
  ASSERT_EQ(file.exit_code, 0) << file.err;
  EXPECT_EQ(read_stream(dir / "piped.flac"), read_audio(dir / "file.flac").channels[0]);

  std::tie(rc, err) = through_pipe((dir / "in.wav").string() + " -", "piped.wav");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(err,
            "vexa-render: cannot write WAV pcm24 to standard output through a pipe: not supported (FLAC and Ogg go "
            "through a pipe: --format flac or --format ogg)\n");
}

}  // namespace
}  // namespace Vexa::render::test

namespace Vexa::render::test {
namespace {

// A --state pipe that starts like a preset and goes on: read up to the bound, then refused.
TEST(RenderStateBound, APipeLargerThanAnyPresetIsRefusedAfterTheBound)
{
  if (!have_our_bundle()) {
    GTEST_SKIP() << "VexaTintrel bundle not built";
  }
  TempDir dir;
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(4800, 48000)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const auto fifo = dir / "state.vstpreset";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const auto old = std::signal(SIGPIPE, SIG_IGN);  // the reader stops reading early
    // Non-blocking until the render opens its end (ENXIO before), so a render that never
    // gets there cannot hang the test.
    int fd = -1;
    for (int i = 0; i < 1000 && fd < 0; ++i) {
      fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      std::string header = "VST3";
      header += std::string("\x01\0\0\0", 4);
      header += std::string(32, 'A');
      header += std::string(8, '\0');
      std::vector<char> piece(1 << 16, 0);
      bool ok = ::write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size());
      for (std::size_t sent = 0; ok && sent <= kMaxPresetBytes + piece.size(); sent += piece.size()) {
        ok = ::write(fd, piece.data(), piece.size()) > 0;
      }
      ::close(fd);
    }
    std::signal(SIGPIPE, old);
  });
  const ToolRun run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--state", fifo.string(),
                                               (dir / "in.wav").string(), (dir / "out.wav").string()});
  writer.join();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "vexa-render: cannot read " + fifo.string() + ": more than 8 MiB, larger than any preset\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.wav", "state.vstpreset"}));  // no OUTPUT, no temporary
}

}  // namespace
}  // namespace Vexa::render::test
