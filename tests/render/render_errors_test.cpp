// Refusals: one line "vexa-render: ..." and a non-zero exit, the input untouched, OUTPUT
// as it was (absent, or its old bytes), and no temporary file left behind.

#include "render_test_support.h"

#include "cli/render/vstpreset.h"
#include "hosting/test_signal.h"

#include <sndfile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace Vexa::render::test {
namespace {

// Runs vexa-render on a table of command lines it has to refuse and checks that each refusal
// leaves the directory as it was. For each case LosesNothing fills a temporary directory with an
// input, links to it and unusable preset files, records the contents, runs the tool and compares.
// The arguments hold placeholder words because the directory's path is known only once the test
// runs. The exit code belongs to the case: an unknown option expects 2, an unreadable input
// expects 1.
struct ErrorCase
{
  const char* name;
  // False for refusals that must come without a usable plug-in. Those cases also run where the
  // bundle is not built, although its path is still passed as --plugin.
  bool needs_bundle;
  /// Arguments; "IN", "OUT" and "DIR" stand for the input, the output and the directory.
  std::vector<std::string> args;
  int exit_code;
  const char* message;  // a part of the one line on stderr
  bool output_exists_before = false;
  // Needs output_exists_before as well: setting the permissions of a file that does not exist
  // throws.
  bool output_read_only = false;  // the existing OUTPUT has mode 0444
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class RenderRefuses : public ::testing::TestWithParam<ErrorCase>
{};

TEST_P(RenderRefuses, LosesNothing)
{
  const ErrorCase& c = GetParam();
  if (c.needs_bundle && !have_our_bundle()) {
    GTEST_SKIP() << "VexaTintrel bundle not built";
  }
  TempDir dir;
  write_audio(dir / "in.wav", mono(hosting::make_test_signal(5000, 48000)), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the tool reads it.
    std::ofstream(dir / "notes.txt") << "this is not audio\n";
  }
  // Written by write_preset like any preset, but under a foreign class ID, so the
  // PresetOfAnotherPlugin case is decided by the ID and not by the file format.
  PresetFile other;
  other.class_id = "0123456789ABCDEF0123456789ABCDEF";
  other.component = std::vector<std::uint8_t>(92, 0);
  write_preset(dir / "other.vstpreset", other);
  // The link target is relative and resolves against the link's own directory. The names ending in
  // .vstpreset and .png satisfy the tool's rules for --save-state and --curve names, so those
  // cases reach the check for the input file.
  ASSERT_EQ(::symlink("in.wav", (dir / "link.wav").c_str()), 0);
  ASSERT_EQ(::symlink("in.wav", (dir / "link.vstpreset").c_str()), 0);
  ASSERT_EQ(::symlink("in.wav", (dir / "link.png").c_str()), 0);
  // A hard link has no target to resolve: its path differs from the input's, and only comparing
  // the identity of the files shows that they are the same.
  ASSERT_EQ(::link((dir / "in.wav").c_str(), (dir / "hard.wav").c_str()), 0);
  {
    // A file that starts like a preset and is larger than any preset (sparse: no disk used).
    PresetFile big;
    big.class_id = "0123456789ABCDEF0123456789ABCDEF";
    write_preset(dir / "big.vstpreset", big);
    // One byte over the limit is the smallest size that has to be refused for its length.
    std::filesystem::resize_file(dir / "big.vstpreset", kMaxPresetBytes + 1);
  }
  if (c.output_exists_before) {
    std::ofstream(dir / "out.wav") << "previous output";
  }
  // The mode changes only after the old bytes are written, since an ordinary user could not open a
  // read-only file for writing.
  if (c.output_read_only) {
    std::filesystem::permissions(dir / "out.wav", std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);
  }

  // Recorded after all the setup, so any later difference comes from the tool. The list of entries
  // also catches an OUTPUT that was absent and has been created empty, which the byte comparison
  // alone might miss.
  const std::string input_before = file_bytes(dir / "in.wav");
  const std::string output_before = file_bytes(dir / "out.wav");
  const auto entries_before = dir.entries();

  // MissingPlugin passes a second --plugin after this one and expects the message about its own
  // path, so the later option has to win.
  std::vector<std::string> args{"--plugin", our_bundle().string()};
  for (std::string a : c.args) {
    for (const auto& [word, path] : {std::pair<std::string, std::filesystem::path>{"IN", dir / "in.wav"},
                                     {"OUT", dir / "out.wav"},
                                     {"DIR", dir.path()}}) {
      // Only a word at the start of an argument is replaced: "DIR/link.wav" becomes the
      // directory's path followed by "/link.wav", while options, which begin with dashes, pass
      // unchanged.
      if (a.rfind(word, 0) == 0) {
        a = path.string() + a.substr(word.size());
      }
    }
    args.push_back(a);
  }
  const ToolRun run = run_tool("vexa-render", args);

  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  EXPECT_THAT(run.err, ::testing::StartsWith("vexa-render: "));
  EXPECT_THAT(run.err, ::testing::HasSubstr(c.message));
  // Exactly one newline in the whole of stderr: a second message or a usage text after the first
  // line fails the case.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(file_bytes(dir / "in.wav"), input_before);
  EXPECT_EQ(file_bytes(dir / "out.wav"), output_before);
  EXPECT_EQ(dir.entries(), entries_before);
}

const std::vector<std::string> kInOut{"IN", "OUT"};

// Appends the usual file arguments: with({"--set", "Threshold"}) gives --set, Threshold, IN, OUT.
// The first list is taken by value so that it can be extended and returned.
std::vector<std::string> with(std::vector<std::string> front, const std::vector<std::string>& back = kInOut)
{
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// The first flag is needs_bundle, the one after the message is output_exists_before, and only
// OutputIsReadOnly sets the third. StateIsEndless reads /dev/zero, which has no end, so the tool
// must give up by itself or the test would never finish. The case names become test names, so they
// have to be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderRefuses,
    ::testing::Values(
        ErrorCase{"MissingInput", false, {"DIR/nothing.wav", "OUT"}, 1, "cannot read", false},
        ErrorCase{"InputIsNotAudio", false, {"DIR/notes.txt", "OUT"}, 1, "cannot read", false},
        ErrorCase{"InputIsADirectory", false, {"DIR", "OUT"}, 1, "it is a directory", false},
        ErrorCase{"OutputIsTheInput", false, {"IN", "IN"}, 1, "is the input file", false},
        ErrorCase{"OutputIsASymlinkToTheInput", false, {"IN", "DIR/link.wav"}, 1, "is the input file", false},
        ErrorCase{"OutputIsAHardLinkToTheInput", false, {"IN", "DIR/hard.wav"}, 1, "is the input file", false},
        ErrorCase{"OutputDirectoryMissing", true, {"IN", "DIR/no/such/out.wav"}, 1, "cannot write", false},
        ErrorCase{"MissingPlugin", false, with({"--plugin", "DIR/None.vst3"}), 1, "no plug-in at", true},
        ErrorCase{"UnknownParameter", true, with({"--set", "Thresh=-30"}), 2,
                  "unknown parameter \"Thresh\" (parameters: Bypass, Power, Attack, Release, Threshold,", true},
        ErrorCase{"MalformedSet", true, with({"--set", "Threshold"}), 2, "malformed --set \"Threshold\"", true},
        ErrorCase{"MalformedSetEmptyValue", true, with({"--set", "Threshold="}), 2, "malformed --set", true},
        ErrorCase{"UnreadableValue", true, with({"--set", "Threshold=loud"}), 2,
                  "cannot read \"loud\" as a value of Threshold", true},
        ErrorCase{"UnknownPresetName", true, with({"--preset", "Shiny"}), 2,
                  "unknown preset \"Shiny\" (presets: 0 \"Serial Expansion\", 1 \"Parallel Expansion\")", true},
        ErrorCase{"UnknownPresetIndex", true, with({"--preset", "2"}), 2, "unknown preset \"2\"", true},
        ErrorCase{"OutputWithoutExtension",
                  false,
                  {"IN", "DIR/out"},
                  2,
                  "has no extension to name its container: give it one (.wav, .flac, ...) or name the container with "
                  "--format",
                  false},
        ErrorCase{"SaveStateNamedLikeAudio", false, with({"--save-state", "OUT"}), 2,
                  "a preset file's name ends in .vstpreset", true},
        ErrorCase{"SaveStateOverTheInputThroughALink", true, with({"--save-state", "DIR/link.vstpreset"}), 1,
                  "link.vstpreset is the input file; refusing to overwrite it", true},
        ErrorCase{"SaveStateAndOutputBothStandardOutput",
                  false,
                  {"--save-state", "-", "IN", "-"},
                  2,
                  "--save-state - and OUTPUT - would both go to standard output",
                  false},
        ErrorCase{"CurveNotNamedPng", false, {"--curve", "DIR/curve.jpg"}, 2, "give it a name ending in .png", false},
        ErrorCase{"CurveOverTheInput", true, with({"--curve", "DIR/link.png"}), 1,
                  "link.png is the input file; refusing to overwrite it", true},
        ErrorCase{"PresetOfAnotherPlugin", true, with({"--state", "DIR/other.vstpreset"}), 1,
                  "is a preset for another plug-in (class ID 0123456789ABCDEF0123456789ABCDEF", true},
        ErrorCase{"StateNotAPreset", true, with({"--state", "DIR/notes.txt"}), 1, "not a VST3 preset file", true},
        ErrorCase{"StateIsEndless", true, with({"--state", "/dev/zero"}), 1, "/dev/zero: not a VST3 preset file", true},
        ErrorCase{"StateLargerThanAnyPreset", true, with({"--state", "DIR/big.vstpreset"}), 1,
                  "big.vstpreset: more than 8 MiB, larger than any preset", true},
        ErrorCase{"OutputIsReadOnly", true, kInOut, 1, "out.wav: it is read-only, so it is not replaced", true, true},
        ErrorCase{"UnknownFormat", true, with({"--format", "mp4"}), 2, "--format mp4: unknown container", true},
        ErrorCase{"FormatThatCannotBeWritten", true, with({"--format", "flac:float32"}), 2, "cannot be written", true},
        ErrorCase{"ExtensionNoContainerHas",
                  false,
                  {"IN", "DIR/out.xyz"},
                  2,
                  "no audio container has the extension \".xyz\"",
                  false},
        ErrorCase{"Mp4ExtensionIsNoContainer",
                  false,
                  {"IN", "DIR/out.mp4"},
                  2,
                  "no audio container has the extension \".mp4\"",
                  false},
        ErrorCase{"FormatContradictsTheExtension", false, with({"--format", "flac:pcm24"}), 2,
                  "--format flac:pcm24 contradicts OUTPUT", true},
        ErrorCase{"EncodingTheNamedContainerCannotHold",
                  false,
                  {"--format", "float32", "IN", "DIR/out.flac"},
                  2,
                  "FLAC float32 cannot be written",
                  false},
        ErrorCase{"SetOfThePresetSelector", true, with({"--set", "Preset=1"}), 1,
                  "\"Preset\" selects the factory preset: use --preset 1 instead of --set", true},
        ErrorCase{"BadBlockSize", false, with({"--block", "0"}), 2, "--block needs a whole number", true},
        ErrorCase{"BadPrecision", false, with({"--precision", "48"}), 2, "--precision is 32 or 64", true},
        ErrorCase{"MissingOutput", false, {"IN"}, 2, "missing OUTPUT", false},
        ErrorCase{"UnknownOption", false, with({"--loud"}), 2, "unknown option --loud", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Vexa::render::test
