// The bundle's moduleinfo.json and snapshots: made from the built module by vexa-host at
// build time, listing every class of the factory with the editor pictures of its class ID,
// in the strict JSON that VST3 hosts parse.

#include "cli/module_info.h"
#include "hosting/module.h"
#include "tests/render/render_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

namespace Vexa::render::test {
namespace {

// GTEST_SKIP returns from the function it stands in, so this has to be a macro expanded in the
// test body; inside a helper function it would leave only the helper and the test would run on.
// The do/while (0) makes it a single statement that takes a semicolon. kBuiltWithModuleInfo may be
// declared further down, because the name is looked up where the macro is used.
#define REQUIRE_MODULE_INFO()                                                               \
  do {                                                                                      \
    if (!kBuiltWithModuleInfo || !have_our_bundle()) {                                      \
      GTEST_SKIP() << "this build makes no moduleinfo.json (sanitizer build or no bundle)"; \
    }                                                                                       \
  } while (0)

#ifdef VEXA_BUNDLE_HAS_MODULE_INFO
constexpr bool kBuiltWithModuleInfo = true;
#else
constexpr bool kBuiltWithModuleInfo = false;
#endif

std::filesystem::path info_file(const std::filesystem::path& bundle)
{
  return bundle / "Contents" / "Resources" / "moduleinfo.json";
}

TEST(ModuleInfo, TheBundlesFileIsWhatTheModuleSays)
{
  REQUIRE_MODULE_INFO();
  const auto module = hosting::Module::load(our_bundle());
  const std::string text = file_bytes(info_file(our_bundle()));
  // Builds the JSON again in this process from the loaded module and compares it byte for byte, so
  // a stale file fails, and so does one that differs only in white space.
  EXPECT_EQ(text, cli::module_info_json(*module, our_bundle(), VEXA_VERSION));

  ASSERT_FALSE(module->classes().empty());
  std::size_t listed = 0;
  // Each search starts one character past the last hit, so every quoted CID key is counted once.
  // An equal count rules out surplus entries, and the loop below shows that each class has its
  // own.
  for (std::size_t at = text.find("\"CID\""); at != std::string::npos; at = text.find("\"CID\"", at + 1)) {
    ++listed;
  }
  EXPECT_EQ(listed, module->classes().size());
  for (const hosting::ClassInfo& c : module->classes()) {
    // One substring spans three lines, indentation included. This ties the CID, category and name
    // to the same entry; three separate searches could each match a different class.
    EXPECT_THAT(text, ::testing::HasSubstr("\"CID\": \"" + c.cid_text() + "\",\n      \"Category\": \"" + c.category +
                                           "\",\n      \"Name\": \"" + c.name + "\""));
  }
  // VEXA_VERSION is joined to its neighbours as adjacent string literals, so the build must define
  // it as a quoted string.
  EXPECT_THAT(text, ::testing::HasSubstr("\"Name\": \"VexaTintrel\",\n  \"Version\": \"" VEXA_VERSION "\""));
  EXPECT_THAT(text, ::testing::HasSubstr("\"Sub Categories\": [\"Fx\", \"Dynamics\"]"));
  // Strict JSON, which every host's parser takes: no byte order mark, no trailing comma.
  EXPECT_EQ(text.rfind("{\n", 0), 0u);
  // Matches a comma followed by optional white space, line breaks included, and then a closing
  // brace or bracket.
  EXPECT_FALSE(std::regex_search(text, std::regex(",\\s*[}\\]]")));
  EXPECT_EQ(std::count(text.begin(), text.end(), '{'), std::count(text.begin(), text.end(), '}'));
  EXPECT_EQ(std::count(text.begin(), text.end(), '['), std::count(text.begin(), text.end(), ']'));
}

TEST(ModuleInfo, EveryAudioClassHasItsEditorAsItOpens)
{
  REQUIRE_MODULE_INFO();
  const auto module = hosting::Module::load(our_bundle());
  const std::string text = file_bytes(info_file(our_bundle()));
  TempDir dir;
  for (const hosting::ClassInfo& c : module->classes()) {
    // Pictures are required only for classes of this category; the others are passed over.
    if (c.category != "Audio Module Class") {
      continue;
    }
    SCOPED_TRACE(c.name);
    // The 1x picture always; the 2.0x one, which the editor draws at content scale 2.
    for (const double scale : {1.0, 2.0}) {
      // The same file name serves three times: in the JSON path, for the picture drawn now in the
      // temporary folder, and for the one stored in the bundle.
      const std::string name = cli::snapshot_name(c.cid_text(), scale);
      EXPECT_THAT(text, ::testing::HasSubstr("{ \"Scale Factor\": " + std::string(scale == 1 ? "1.0" : "2.0") +
                                             ", \"Path\": \"Contents/Resources/Snapshots/" + name + "\" }"));
      // Draws the picture afresh with the installed bundle. The comparison below is of whole
      // files, so drawing and PNG encoding must give the same bytes on each run.
      const ToolRun run = run_tool("vexa-host", {"snapshot", our_bundle().string(), (dir / name).string(), "--class",
                                                 c.name, "--scale", scale == 1 ? "1" : "2"});
      // An assertion that stops the test, since a failed run may have left no picture to compare.
      ASSERT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(file_bytes(cli::snapshot_folder(our_bundle()) / name), file_bytes(dir / name)) << name;
    }
  }
}

// The names a host decodes: "<CID>_snapshot.png", "<CID>_snapshot_<F>x.png"; others skipped.
TEST(ModuleInfo, SnapshotNamesAsHostsReadThem)
{
  const std::string cid = "F2AEE70D00DE4F4E516F726C6C767532";
  TempDir dir;
  std::filesystem::create_directories(cli::snapshot_folder(dir.path()));
  // The first four names must be found. The last four must be skipped: a capital extension, a
  // scale without its x, a CID that is too short, and an unrelated file.
  for (const std::string name :
       {cid + "_snapshot.png", cid + "_snapshot_2.0x.png", cid + "_snapshot_1.5x.png",
        std::string("f2aee70d00de4f4e516f726c6c767532_snapshot_3.0x.png"), cid + "_snapshot.PNG",
        cid + "_snapshot_2.0.png", std::string("short_snapshot.png"), std::string("notes.txt")}) {
    // One byte is enough content, because the search goes by file names. The temporary stream
    // closes at the end of the statement, so each file is complete before the search.
    std::ofstream(cli::snapshot_folder(dir.path()) / name) << "x";
  }
  const auto found = cli::find_snapshots(dir.path());
  std::vector<std::pair<double, std::string>> seen;
  for (const auto& s : found) {
    // Holds for the lower-case file too: the CID is reported in capitals while the path keeps the
    // spelling on disk.
    EXPECT_EQ(s.cid, cid);
    seen.emplace_back(s.scale, s.path.substr(s.path.rfind('/') + 1));
  }
  // The comparison depends on order: results come by rising scale, so 1.5 stands before 2.0
  // although it was created after it.
  EXPECT_EQ(seen,
            (std::vector<std::pair<double, std::string>>{{1.0, cid + "_snapshot.png"},
                                                         {1.5, cid + "_snapshot_1.5x.png"},
                                                         {2.0, cid + "_snapshot_2.0x.png"},
                                                         {3.0, "f2aee70d00de4f4e516f726c6c767532_snapshot_3.0x.png"}}));
  EXPECT_EQ(cli::snapshot_name(cid, 2), cid + "_snapshot_2.0x.png");
  EXPECT_EQ(cli::snapshot_name(cid, 1.5), cid + "_snapshot_1.5x.png");
}

// A file the module cannot vouch for is refused; a scaled picture of a class is listed.
TEST(ModuleInfo, ListsWhatLiesInTheBundleAndRefusesAStranger)
{
  REQUIRE_MODULE_INFO();
  TempDir dir;
  const std::filesystem::path copy = dir / "VexaTintrel.vst3";
  // Works on a copy, because the test adds and removes files and the other tests read the built
  // bundle.
  std::filesystem::copy(our_bundle(), copy, std::filesystem::copy_options::recursive);
  const std::filesystem::path stranger = cli::snapshot_folder(copy) / "0123456789ABCDEF0123456789ABCDEF_snapshot.png";
  std::ofstream(stranger) << "x";
  ToolRun run = run_tool("vexa-host", {"moduleinfo", copy.string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.err, ::testing::HasSubstr("no class of the module has the CID 0123456789ABCDEF0123456789ABCDEF"));

  // The stranger has to go first, or the second run would be refused for the same reason.
  std::filesystem::remove(stranger);
  const std::string scaled = "F2AEE70D00DE4F4E516F726C6C767532_snapshot_2.0x.png";
  std::ofstream(cli::snapshot_folder(copy) / scaled) << "x";
  run = run_tool("vexa-host", {"moduleinfo", copy.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(
      file_bytes(info_file(copy)),
      ::testing::HasSubstr("{ \"Scale Factor\": 2.0, \"Path\": \"Contents/Resources/Snapshots/" + scaled + "\" }"));
}

}  // namespace
}  // namespace Vexa::render::test
