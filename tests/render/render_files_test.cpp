// What vexa-render does to the files around it: an interrupted render leaves neither its
// hidden temporary file nor a changed OUTPUT, and a replaced OUTPUT keeps its mode.

#include "render_test_support.h"

#include "cli/render/vstpreset.h"
#include "hosting/test_signal.h"

#include <sndfile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/resource.h>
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
{
protected:
  /// SIGQUIT dumps core by default: no core file from the render.
  static bool disable_core_files()
  {
    struct rlimit core
    {};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = 0;
    return ::setrlimit(RLIMIT_CORE, &core) == 0;
  }
  const bool core_files_off = disable_core_files();
};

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
  (void)core_files_off;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the blocking open
  ASSERT_EQ(::kill(render.pid(), GetParam().signal_number), 0);
  const ToolRun run = render.wait();

  EXPECT_EQ(run.exit_code, 128 + GetParam().signal_number) << run.err;
  EXPECT_EQ(dir.entries(), before);
  EXPECT_EQ(file_bytes(dir / "out.wav"), "previous output");
}

INSTANTIATE_TEST_SUITE_P(Signals, RenderInterrupted,
                         ::testing::Values(InterruptCase{"SIGINT", SIGINT}, InterruptCase{"SIGTERM", SIGTERM},
                                           InterruptCase{"SIGHUP", SIGHUP}, InterruptCase{"SIGQUIT", SIGQUIT},
                                           InterruptCase{"SIGPIPE", SIGPIPE}, InterruptCase{"SIGUSR1", SIGUSR1},
                                           InterruptCase{"SIGUSR2", SIGUSR2}, InterruptCase{"SIGXFSZ", SIGXFSZ},
                                           InterruptCase{"SIGALRM", SIGALRM}, InterruptCase{"SIGXCPU", SIGXCPU},
                                           InterruptCase{"SIGRTMIN", SIGRTMIN}),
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

// A symbolic link as OUTPUT stays a link; the file it points to gets the render (also
// when it does not exist yet).
TEST(RenderFiles, ASymlinkedOutputIsWrittenThrough)
{
  if (!have_our_bundle()) {
    GTEST_SKIP() << "VexaTintrel bundle not built";
  }
  TempDir dir;
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(5000, 48000)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  std::filesystem::create_directory(dir / "takes");
  std::ofstream(dir / "takes" / "target.wav") << "previous output";
  ASSERT_EQ(::symlink("takes/target.wav", (dir / "out.wav").c_str()), 0);
  ASSERT_EQ(::symlink("takes/new.wav", (dir / "dangling.wav").c_str()), 0);
  for (const char* name : {"out.wav", "dangling.wav"}) {
    const ToolRun run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--set", "Threshold=-30",
                                                 (dir / "in.wav").string(), (dir / name).string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
  }
  EXPECT_EQ(read_audio(dir / "takes" / "target.wav").frames(), 5000u);
  EXPECT_EQ(read_audio(dir / "takes" / "new.wav").frames(), 5000u);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dangling.wav", "in.wav", "out.wav", "takes"}));
}

// A write that fails (here a file size limit, with SIGXFSZ ignored) is reported with
// OUTPUT's name, never the hidden temporary file's.
TEST(RenderFiles, AFailedWriteNamesOutput)
{
  if (!have_our_bundle()) {
    GTEST_SKIP() << "VexaTintrel bundle not built";
  }
  TempDir dir;
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(48000, 48000)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  struct rlimit old
  {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_action = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ToolProcess render("vexa-render", {"--plugin", our_bundle().string(), "--set", "Threshold=-30",
                                     (dir / "in.wav").string(), (dir / "out.wav").string()});
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_action);
  const ToolRun run = render.wait();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.err, ::testing::StartsWith("vexa-render: cannot write " + (dir / "out.wav").string() + ": "));
  EXPECT_THAT(run.err, ::testing::Not(::testing::HasSubstr(".out.wav.")));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.wav"}));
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
  std::pair<int, std::string> through_pipe(const std::string& args, const std::string& out,
                                           const std::string& environment = "")
  {
    const std::string tool = std::string(VEXA_BINARY_DIR) + "/cli/vexa-render";
    const std::string d = dir.path().string();
    const std::string line = "(" + environment + " " + tool + " --plugin " + our_bundle().string() +
                             " --set Threshold=-30 " + args + " 2>" + d + "/err; echo $? >" + d + "/rc) | cat >" + d +
                             "/" + out;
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

// Into a pipe every container is the file a render to a named OUTPUT gives, byte for
// byte: the length in a WAV header, FLAC's STREAMINFO with its total and MD5 (a stream
// that ended with a STREAMINFO rewrite appended was no valid FLAC). The spool it goes
// through is gone afterwards.
TEST_F(RenderStreams, APipeGetsTheFileARenderWrites)
{
  const std::filesystem::path spool = dir / "tmp";
  std::filesystem::create_directory(spool);
  for (const std::string container : {"wav", "flac", "aiff", "w64", "rf64", "caf", "au"}) {
    SCOPED_TRACE(container);
    const auto [rc, err] = through_pipe("--format " + container + " " + (dir / "in.wav").string() + " -",
                                        "piped." + container, "TMPDIR=" + spool.string());
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(err, "");
    const ToolRun file =
        run_tool("vexa-render", with({(dir / "in.wav").string(), (dir / ("file." + container)).string()}));
    ASSERT_EQ(file.exit_code, 0) << file.err;
    EXPECT_EQ(file_bytes(dir / ("piped." + container)), file_bytes(dir / ("file." + container)));
    EXPECT_EQ(read_audio(dir / ("piped." + container)).frames(), 20'000u);
  }
  EXPECT_TRUE(std::filesystem::is_empty(spool));

  // Ogg goes out as it is rendered.
  const auto [rc, err] = through_pipe("--format ogg " + (dir / "in.wav").string() + " -", "piped.ogg");
  EXPECT_EQ(rc, 0) << err;
  EXPECT_EQ(read_stream(dir / "piped.ogg").size(), 20'000u);
}

// The spool in a shared temporary folder has a name of its own each time: files and
// links that others leave there under any fixed name neither refuse nor redirect it.
TEST_F(RenderStreams, ThePipesSpoolIsPrivateToTheRender)
{
  const std::filesystem::path spool = dir / "shared-tmp";
  const std::filesystem::path elsewhere = dir / "elsewhere";
  std::filesystem::create_directory(spool);
  std::filesystem::create_directory(elsewhere);
  std::ofstream(spool / "vexa-render-stdout") << "someone else's";
  std::filesystem::permissions(spool / "vexa-render-stdout", std::filesystem::perms::owner_read);
  std::filesystem::create_symlink(elsewhere / "target", spool / ".vexa-render-spool");
  const auto [rc, err] =
      through_pipe("--format wav " + (dir / "in.wav").string() + " -", "piped.wav", "TMPDIR=" + spool.string());
  EXPECT_EQ(rc, 0) << err;
  EXPECT_EQ(read_audio(dir / "piped.wav").frames(), 20'000u);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  std::size_t left = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(spool)) {
    ++left;
  }
  EXPECT_EQ(left, 2u);  // the two strangers, nothing of the render's
}

TEST_F(RenderStreams, SaveStateToStandardOutput)
{
  ToolRun run = run_tool("vexa-render", with({"--save-state", "-"}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const PresetFile alone = decode_preset({reinterpret_cast<const std::uint8_t*>(run.out.data()), run.out.size()});
  EXPECT_EQ(alone.component.size(), 92u);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"file.wav", "in.wav"}));  // no file named "-"

  run = run_tool("vexa-render", with({"--save-state", "-", (dir / "in.wav").string(), (dir / "out.wav").string()}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(decode_preset({reinterpret_cast<const std::uint8_t*>(run.out.data()), run.out.size()}).component,
            alone.component);
  EXPECT_EQ(read_audio(dir / "out.wav").channels, read_audio(dir / "file.wav").channels);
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
