#pragma once

// Shared pieces of the vexa-render tests: temporary directories, running the built
// tools, small audio files, and the reference render (the plug-in driven block by block
// through the host library, the way the renderer is expected to drive it).

#include "hosting/plugin.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Vexa::render::test {

/// A fresh directory under the system's temp dir, removed with everything in it.
class TempDir
{
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const noexcept { return dir; }
  std::filesystem::path operator/(const std::string& name) const { return dir / name; }
  /// Names of the entries, sorted.
  std::vector<std::string> entries() const;

private:
  std::filesystem::path dir;
};

struct ToolRun
{
  int exit_code = -1;
  std::string out;
  std::string err;
};

/// build/cli/TOOL started with `args` (no shell), stdin from `input`, stdout and stderr
/// into files; killed when it goes before wait().
class ToolProcess
{
public:
  ToolProcess(const std::string& tool, const std::vector<std::string>& args,
              const std::filesystem::path& input = "/dev/null");
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;
  ~ToolProcess();
  int pid() const noexcept { return child; }
  /// Waits for the end; a program killed by signal N reports exit code 128 + N, as a shell does.
  ToolRun wait();

private:
  TempDir io;
  int child = 0;
};

/// Runs build/cli/TOOL with `args` (no shell), stdin from `input`, and waits for it.
ToolRun run_tool(const std::string& tool, const std::vector<std::string>& args,
                 const std::filesystem::path& input = "/dev/null");

/// The built VexaTintrel bundle, and whether it is there.
std::filesystem::path our_bundle();
bool have_our_bundle();
inline const std::filesystem::path kZamGate = "/usr/lib/vst3/ZamGate.vst3";

/// Planar audio: channels[c][i].
struct Audio
{
  double sample_rate = 48000;
  std::vector<std::vector<double>> channels;
  int format = 0;  // libsndfile format word
  std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

/// Writes / reads through libsndfile; `format` e.g. SF_FORMAT_WAV | SF_FORMAT_DOUBLE.
void write_audio(const std::filesystem::path& path, const Audio& audio, int format);
Audio read_audio(const std::filesystem::path& path);
Audio mono(std::vector<double> samples, double rate = 48000);

/// The row of parameter `title` in a --list-params listing ("" when it has none).
std::string row_of(const std::string& listing, const std::string& title);

/// The bytes of a file (empty when missing).
std::string file_bytes(const std::filesystem::path& path);

/// The plug-in in one instance per call, set up like the renderer (offline mode, the
/// given block and precision), configured by `configure` after setup, then fed `input`
/// in blocks of `block` frames.
std::vector<double> render_directly(const std::filesystem::path& bundle, const std::vector<double>& input, double rate,
                                    int block, hosting::Precision precision,
                                    const std::function<void(hosting::Plugin&)>& configure);

/// VexaTintrel's host parameter ids.
inline constexpr vst3::ParamID kPresetId = 0x70727374;
inline constexpr vst3::ParamID kBypassId = 0x62706173;
inline constexpr vst3::ParamID kThresholdId = 3;

/// Factory preset `index` through the program-change parameter in an empty block, then
/// Threshold at `threshold_db`.
std::function<void(hosting::Plugin&)> preset_and_threshold(int index, double threshold_db);

/// Renders are set up in offline mode, where the plug-in waits for a gain table still
/// being rebuilt before each block, so comparisons against it are exact from frame 0.
inline constexpr std::size_t kSettleFrames = 0;

}  // namespace Vexa::render::test
