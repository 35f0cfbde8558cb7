// .vstpreset files: the format itself, and settings written by vexa-render and read back
// by it and by the host library.

#include "render_test_support.h"

#include "cli/render/vstpreset.h"
#include "hosting/module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace Vexa::render::test {
namespace {

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& p)
{
  const std::string s = file_bytes(p);
  return {s.begin(), s.end()};
}

// The blob is read as a row of 8-byte doubles in the machine's own byte order, so index 10 covers
// bytes 80 to 87. Copying avoids an unaligned read. The index is not checked: the caller must know
// that the blob is long enough.
double plain_at(const std::vector<std::uint8_t>& blob, int index)
{
  double v = 0;
  std::memcpy(&v, blob.data() + 8 * index, 8);
  return v;
}

TEST(VstPresetFormat, LayoutOfTheHeaderChunksAndList)
{
  PresetFile p;
  // The mixed case is deliberate input: the header and the decoded preset are both expected to
  // hold the ID in upper case.
  p.class_id = "0123456789abcdef0123456789ABCDEF";
  p.component = {1, 2, 3};
  p.controller = std::vector<std::uint8_t>{9, 8};
  const auto b = encode_preset(p);
  // The header takes 48 bytes and the chunks 3 + 2. The list has 8 bytes for its ID and count,
  // then 20 per entry: a 4-byte ID, an 8-byte offset and an 8-byte size. That makes 101.
  ASSERT_EQ(b.size(), 48u + 3 + 2 + 8 + 2 * 20);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VST3");
  // Numbers are stored with the lowest byte first, so for values this small it is enough to look
  // at the first byte of each field.
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 40), "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(b[40], 53);  // the list follows the 5 chunk bytes
  EXPECT_EQ(std::string(b.begin() + 53, b.begin() + 57), "List");
  EXPECT_EQ(b[57], 2);
  EXPECT_EQ(std::string(b.begin() + 61, b.begin() + 65), "Comp");
  EXPECT_EQ(b[65], 48);  // offset
  EXPECT_EQ(b[73], 3);   // size
  EXPECT_EQ(std::string(b.begin() + 81, b.begin() + 85), "Cont");
  // The controller chunk follows the three component bytes directly: 48 + 3 = 51.
  EXPECT_EQ(b[85], 51);
  EXPECT_EQ(b[93], 2);

  const PresetFile back = decode_preset(b);
  EXPECT_EQ(back.class_id, "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(back.component, p.component);
  EXPECT_EQ(back.controller, p.controller);
}

struct Malformed
{
  // The name becomes part of the test name, so it may hold only letters and digits. The message is
  // a fragment of the expected error and not its whole text.
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> damage;
  const char* message;
};

void PrintTo(const Malformed& c, std::ostream* os) { *os << c.name; }

class VstPresetRefuses : public ::testing::TestWithParam<Malformed>
{};

TEST_P(VstPresetRefuses, MalformedFiles)
{
  // Each case starts from a valid file of 80 bytes: 48 of header, 4 of component data and a list
  // of 8 + 20 with a single entry. Only the damage can then be the reason for the refusal.
  PresetFile p;
  p.class_id = std::string(32, 'A');
  p.component = {1, 2, 3, 4};
  auto b = encode_preset(p);
  GetParam().damage(b);
  try {
    decode_preset(b);
    // Reaching this line means that decoding did not throw. An exception of a type other than the
    // one caught below fails the test as well.
    FAIL() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr(GetParam().message));
  }
}

// The damage aims at single fields of that 80-byte file. A list offset of 200 points past its end,
// and cutting 5 bytes leaves the last entry incomplete. Eight bytes before the end stands the
// lowest byte of the entry's size, so the chunk would run from 48 to 148.
INSTANTIATE_TEST_SUITE_P(
    Cases, VstPresetRefuses,
    ::testing::Values(Malformed{"Magic", [](auto& b) { b[0] = 'X'; }, "not a VST3 preset"},
                      Malformed{"Short", [](auto& b) { b.resize(20); }, "not a VST3 preset"},
                      Malformed{"Version", [](auto& b) { b[4] = 2; }, "version 2"},
                      Malformed{"ClassId", [](auto& b) { b[10] = 'g'; }, "class ID"},
                      Malformed{"ListOffset", [](auto& b) { b[40] = 200; }, "chunk list"},
                      Malformed{"ListCut", [](auto& b) { b.erase(b.end() - 5, b.end()); }, "truncated chunk list"},
                      Malformed{"ChunkOutside", [](auto& b) { b[b.size() - 8] = 100; }, "outside the file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VstPresetFiles, WrittenByRenderReadBackByRenderAndByTheHostLibrary)
{
  if (!have_our_bundle()) {
    GTEST_SKIP() << "VexaTintrel bundle not built";
  }
  TempDir dir;
  const auto first = dir / "first.vstpreset";
  ToolRun run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--preset", "1", "--set", "Threshold=-25",
                                         "--set", "Slope=4", "--save-state", first.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const PresetFile preset = read_preset(first);
  auto module = hosting::Module::load(our_bundle());
  // The tool ran in a process of its own, so this instance can get the saved settings only from
  // the file.
  hosting::Plugin fresh(module);
  EXPECT_EQ(preset.class_id, fresh.class_info().cid_text());
  ASSERT_TRUE(preset.controller.has_value());
  // The size is checked before values are read by index: 92 bytes hold eleven doubles, 0 to 10,
  // and four bytes more.
  ASSERT_EQ(preset.controller->size(), 92u);
  EXPECT_EQ(plain_at(*preset.controller, 3), -25.0);         // Threshold
  EXPECT_NEAR(plain_at(*preset.controller, 4), 4.0, 1e-12);  // Slope, through its shape-2 mapping
  EXPECT_EQ(plain_at(*preset.controller, 10), 0.5);          // Dry/Wet of "Parallel Expansion"

  // The host library loads it as a DAW loads a project and then holds the same state.
  hosting::ProjectState project{preset.component, *preset.controller};
  fresh.load_project(project);
  // The state is written out again and compared byte by byte, so a value that changed slightly on
  // loading would show.
  EXPECT_EQ(fresh.controller_state(), *preset.controller);
  EXPECT_DOUBLE_EQ(fresh.to_plain(kThresholdId, fresh.normalized(kThresholdId)), -25.0);

  // vexa-render reads it back into the same state.
  const auto second = dir / "second.vstpreset";
  run = run_tool("vexa-render",
                 {"--plugin", our_bundle().string(), "--state", first.string(), "--save-state", second.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Equal bytes cover the whole file, header and chunk list included, and not only the parameter
  // values.
  EXPECT_EQ(bytes_of(second), bytes_of(first));

  // Settings after --state apply on top of it.
  const auto third = dir / "third.vstpreset";
  run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--state", first.string(), "--set", "Dry/Wet=0.25",
                                 "--save-state", third.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const PresetFile changed = read_preset(third);
  // The threshold from the file must survive while Dry/Wet changes from 0.5 to 0.25. This shows
  // that the later setting is laid over the loaded state and does not start from the defaults.
  EXPECT_EQ(plain_at(*changed.controller, 3), -25.0);
  EXPECT_EQ(plain_at(*changed.controller, 10), 0.25);
}

}  // namespace
}  // namespace Vexa::render::test
