/*
 * Runs command-line tools as child processes, moves test audio to and from disk, and computes
 * reference renders inside the test process. A tool's output goes into files in a temporary
 * directory that lives as long as the process object, and it is read back once the child has
 * ended. Audio is held by channel in memory and interleaved only at the libsndfile calls. The
 * reference render sets up a new plug-in instance, then configures it, then feeds it the signal;
 * that order matters because configuring may itself process a block.
 */
#include "render_test_support.h"

#include "hosting/module.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is passed on below so that the tool inherits
// the environment of the test.
extern char** environ;

namespace Vexa::render::test {

TempDir::TempDir()
{
  std::string pattern = (std::filesystem::temp_directory_path() / "vexa-render-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs a writable copy of the pattern that ends in
  // a zero byte.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) {
    throw std::runtime_error("mkdtemp failed");
  }
  dir = name.data();
}

TempDir::~TempDir()
{
  std::error_code ec;
  // The overload with an error code reports a failed removal through it instead of throwing, which
  // a destructor must not do. Files that cannot be removed are left behind.
  std::filesystem::remove_all(dir, ec);
}

std::vector<std::string> TempDir::entries() const
{
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no defined order, so the names are sorted to let tests compare them
  // with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

ToolProcess::ToolProcess(const std::string& tool, const std::vector<std::string>& args,
                         const std::filesystem::path& input)
{
  const std::string exe = std::string(VEXA_BINARY_DIR) + "/cli/" + tool;
  const std::string out_path = (io / "stdout").string();
  const std::string err_path = (io / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argv_text{exe};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken only after argv_text is complete, since a vector that grows moves its
  // strings. The list must end in a null pointer.
  for (auto& a : argv_text) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  const int r = posix_spawn(&child, exe.c_str(), &actions, nullptr, argv.data(), environ);
  // The actions are released before the result is checked, so the throw below does not leak them.
  // posix_spawn returns its error code directly instead of setting errno.
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) {
    throw std::runtime_error("cannot start " + exe);
  }
}

ToolProcess::~ToolProcess()
{
  // Waiting after the kill collects the child, so no zombie stays behind. It also makes sure that
  // the child is gone before the directory with its output files is removed, as members are
  // destroyed after this body.
  if (child > 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
}

ToolRun ToolProcess::wait()
{
  int status = 0;
  ::waitpid(child, &status, 0);
  // Once it has been waited for, the process ID may be given to another process. Clearing it keeps
  // the destructor from killing that one, and it also means that wait() may be called only once.
  child = 0;
  ToolRun run;
  // A child that ended by SIGKILL, signal 9, gives 128 + 9 = 137.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = file_bytes(io / "stdout");
  run.err = file_bytes(io / "stderr");
  return run;
}

ToolRun run_tool(const std::string& tool, const std::vector<std::string>& args, const std::filesystem::path& input)
{
  return ToolProcess(tool, args, input).wait();
}

std::filesystem::path our_bundle() { return VEXA_BUNDLE_PATH; }

bool have_our_bundle()
{
  // The check is for the binary inside the bundle, so a bundle directory without its shared object
  // counts as not built.
  return std::filesystem::exists(our_bundle() / "Contents" / "x86_64-linux" / "VexaTintrel.so");
}

void write_audio(const std::filesystem::path& path, const Audio& audio, int format)
{
  SF_INFO info{};
  info.samplerate = static_cast<int>(audio.sample_rate);
  info.channels = static_cast<int>(audio.channels.size());
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) {
    throw std::runtime_error("cannot write test file " + path.string() + ": " + sf_strerror(nullptr));
  }
  // The length comes from the first channel, so the other channels must have at least as many
  // frames.
  const std::size_t n = audio.frames();
  const std::size_t ch = audio.channels.size();
  std::vector<double> inter(n * ch);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t c = 0; c < ch; ++c) {
      // Frame i of channel c goes to i * ch + c: with three channels, frame 2 of channel 1 lands
      // at 7.
      inter[i * ch + c] = audio.channels[c][i];
    }
  }
  sf_writef_double(f, inter.data(), static_cast<sf_count_t>(n));
  sf_close(f);
}

Audio read_audio(const std::filesystem::path& path)
{
  // The structure has to be zeroed: libsndfile requires a format of 0 when it opens a file for
  // reading, and then fills in the real one.
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    throw std::runtime_error("cannot read test file " + path.string());
  }
  std::vector<double> inter(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_double(f, inter.data(), info.frames);
  sf_close(f);
  Audio a;
  a.sample_rate = info.samplerate;
  a.format = info.format;
  a.channels.assign(static_cast<std::size_t>(info.channels),
                    std::vector<double>(static_cast<std::size_t>(info.frames)));
  for (std::size_t i = 0; i < static_cast<std::size_t>(info.frames); ++i) {
    for (std::size_t c = 0; c < a.channels.size(); ++c) {
      a.channels[c][i] = inter[i * a.channels.size() + c];
    }
  }
  return a;
}

Audio mono(std::vector<double> samples, double rate)
{
  Audio a;
  a.sample_rate = rate;
  a.channels.push_back(std::move(samples));
  return a;
}

std::string file_bytes(const std::filesystem::path& path)
{
  // Binary mode keeps the bytes as they are. If the file cannot be opened, the iterators meet at
  // once and the string is empty.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<double> render_directly(const std::filesystem::path& bundle, const std::vector<double>& input, double rate,
                                    int block, hosting::Precision precision,
                                    const std::function<void(hosting::Plugin&)>& configure)
{
  hosting::Plugin plugin(hosting::Module::load(bundle));
  hosting::ProcessConfig config;
  config.sample_rate = rate;
  config.max_block = block;
  config.precision = precision;
  config.process_mode = vst3::kOffline;
  plugin.setup(config);
  if (configure) {
    configure(plugin);
  }
  std::vector<double> out(input.size());
  for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(block)) {
    // The last block is cut to what is left: 300000 frames in blocks of 97 end with one of 76. No
    // frames follow it, so a delay in the plug-in would stay in the result.
    const auto n = static_cast<vst3::int32>(std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - at));
    EXPECT_EQ(plugin.process(input.data() + at, out.data() + at, n), vst3::kResultOk);
  }
  return out;
}

std::function<void(hosting::Plugin&)> preset_and_threshold(int index, double threshold_db)
{
  // The values are captured by copy because the function is called after this one has returned.
  return [=](hosting::Plugin& p) {
    // Dividing by 2 turns the index into the normalised value, 0 for preset 0 and 0.5 for preset
    // 1.
    p.set_parameter(kPresetId, index / 2.0);
    // The empty block lets the plug-in take up the preset before the threshold is set, so that the
    // preset's own threshold does not replace the one asked for.
    p.process_block(0);
    p.set_parameter(kThresholdId, p.to_normalized(kThresholdId, threshold_db));
  };
}

std::string row_of(const std::string& listing, const std::string& title)
{
  // The newline in front ties the title to the start of a row, so a match on the very first line
  // is not possible. The space behind it keeps "Dry" from finding a "Dry/Wet" row.
  const std::size_t at = listing.find("\n" + title + " ");
  // The row starts after the newline and stops before the next one. In a last row without a
  // newline the length comes out huge, and substr cuts it at the end of the text.
  return at == std::string::npos ? "" : listing.substr(at + 1, listing.find('\n', at + 1) - at - 1);
}

}  // namespace Vexa::render::test
