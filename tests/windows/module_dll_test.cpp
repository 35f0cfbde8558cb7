// The Windows module as a host first meets it: the DLL's exports by name and ordinal, its
// entry points, the COM result codes and byte orders, and both the single file and the
// bundle layout. A Windows program, run under wine.

#include "bundle_fixture.h"
#include "hosting/text.h"
#include "vst3/edit_controller.h"
#include "vst3/factory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

namespace Vexa::test {
namespace {

// The class id as COM lays it out: F2AEE70D little-endian, 00DE and 4F4E each
// little-endian, then 'Qorl' 'lvu2' as they stand.
constexpr std::array<unsigned char, 16> kComClassIdBytes = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                                            'Q',  'o',  'r',  'l',  'l',  'v',  'u',  '2'};

// Copies the id into an array that EXPECT_EQ compares by value. An id is not a C string: the class
// id holds a zero byte at index 5, where a string comparison would stop. The pointer must have 16
// readable bytes.
std::array<unsigned char, 16> Bytes(const char* id)
{
  std::array<unsigned char, 16> b{};
  std::memcpy(b.data(), id, 16);
  return b;
}

std::filesystem::path SingleFile() { return VEXA_SINGLE_FILE_MODULE; }
std::filesystem::path BundleBinary()
{
  // Architecture folder of the VST3 bundle layout for 64-bit Windows; the binary inside keeps the
  // .vst3 extension.
  return std::filesystem::path(VEXA_BUNDLE_PATH) / "Contents" / "x86_64-win" / "VexaTintrel.vst3";
}

// The DLL loaded straight with LoadLibraryW, so no Module holds a reference of its own.
class Dll
{
public:
  // An absolute path makes LoadLibraryW open this very file instead of going through the DLL
  // search order. A failed load leaves handle null, so tests assert on it before use.
  explicit Dll(const std::filesystem::path& path) : handle(LoadLibraryW(std::filesystem::absolute(path).c_str())) {}
  ~Dll()
  {
    if (handle != nullptr) {
      FreeLibrary(handle);
    }
  }
  // Each object gives back one load reference; a copy would free the same handle twice.
  Dll(const Dll&) = delete;
  Dll& operator=(const Dll&) = delete;

  HMODULE handle;
};

TEST(WindowsModule, ResultCodesAreTheComValues)
{
  // Failure codes have the top bit set, so they are compared as unsigned to match the usual
  // hexadecimal form.
  EXPECT_EQ(static_cast<std::uint32_t>(vst3::kNoInterface), 0x80004002u);
  EXPECT_EQ(static_cast<std::uint32_t>(vst3::kInvalidArgument), 0x80070057u);
  EXPECT_EQ(static_cast<std::uint32_t>(vst3::kNotImplemented), 0x80004001u);
  EXPECT_EQ(vst3::kResultOk, 0);
  EXPECT_EQ(vst3::kResultFalse, 1);
}

TEST(WindowsModule, ExportsTheThreeEntryPointsByNameAndOrdinal)
{
  Dll dll(SingleFile());
  ASSERT_NE(dll.handle, nullptr);
  // Listed in ordinal order: names[0] belongs to ordinal 1, hence the ordinal - 1 below.
  const char* names[] = {"ExitDll", "GetPluginFactory", "InitDll"};
  for (int ordinal = 1; ordinal <= 3; ++ordinal) {
    FARPROC byName = GetProcAddress(dll.handle, names[ordinal - 1]);
    // MAKEINTRESOURCEA packs the number into the pointer argument, which GetProcAddress then takes
    // as an ordinal instead of a name.
    FARPROC byOrdinal = GetProcAddress(dll.handle, MAKEINTRESOURCEA(ordinal));
    ASSERT_NE(byName, nullptr) << names[ordinal - 1];
    EXPECT_EQ(byOrdinal, byName) << names[ordinal - 1];
  }
  // Ordinal 4 is the first past the table. ModuleEntry and ModuleExit are the Linux entry point
  // names, and the loader reaches DllMain through the image's entry point, so it needs no export.
  EXPECT_EQ(GetProcAddress(dll.handle, MAKEINTRESOURCEA(4)), nullptr);
  EXPECT_EQ(GetProcAddress(dll.handle, "ModuleEntry"), nullptr);
  EXPECT_EQ(GetProcAddress(dll.handle, "ModuleExit"), nullptr);
  EXPECT_EQ(GetProcAddress(dll.handle, "DllMain"), nullptr);
}

TEST(WindowsModule, EntryPointsAnswerTrueAndMayRepeat)
{
  auto init = reinterpret_cast<vst3::InitDllProc>(Bundle()->symbol(vst3::kInitDllName));
  auto exit = reinterpret_cast<vst3::ExitDllProc>(Bundle()->symbol(vst3::kExitDllName));
  ASSERT_TRUE(init && exit);
  EXPECT_TRUE(init());
  EXPECT_TRUE(exit());
  // Ends on init, not exit, because other tests use the same Bundle(); the class count then shows
  // that the factory still answers.
  EXPECT_TRUE(init());
  EXPECT_EQ(Bundle()->factory()->countClasses(), 3);
}

TEST(WindowsModule, BundleHoldsTheSameDllAsTheSingleFile)
{
  EXPECT_EQ(Bundle()->binary_path(), BundleBinary());
  EXPECT_EQ(std::filesystem::file_size(SingleFile()), std::filesystem::file_size(BundleBinary()));
  auto single = hosting::Module::load(SingleFile());
  EXPECT_EQ(single->binary_path(), SingleFile());
  // Stops the test on a wrong count, as the loop indexes this list unchecked; the bundle's list
  // goes through at(), which throws.
  ASSERT_EQ(single->classes().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(single->classes()[i].cid_text(), Bundle()->classes().at(i).cid_text());
    EXPECT_EQ(single->classes()[i].name, Bundle()->classes().at(i).name);
  }
}

TEST(WindowsModule, ClassIdInComByteOrderWithTheSameText)
{
  vst3::IPluginFactory3* f = Bundle()->factory3();
  ASSERT_NE(f, nullptr);
  vst3::PClassInfo info{};
  ASSERT_EQ(f->getClassInfo(0, &info), vst3::kResultOk);
  // The same class is asked for through all three info structs, since each carries its own copy of
  // the id.
  EXPECT_EQ(Bytes(info.cid), kComClassIdBytes);
  // The text follows the words, not memory: it starts with F2 although the first byte stored is
  // 0x0D.
  EXPECT_EQ(hosting::id_text(info.cid), "F2AEE70D00DE4F4E516F726C6C767532");
  vst3::PClassInfo2 info2{};
  ASSERT_EQ(f->getClassInfo2(0, &info2), vst3::kResultOk);
  EXPECT_EQ(Bytes(info2.cid), kComClassIdBytes);
  vst3::PClassInfoW infoW{};
  ASSERT_EQ(f->getClassInfoUnicode(0, &infoW), vst3::kResultOk);
  EXPECT_EQ(Bytes(infoW.cid), kComClassIdBytes);

  // IComponent's id as the fact sheet measured it for Win64.
  EXPECT_EQ(Bytes(vst3::IComponent::iid),
            (std::array<unsigned char, 16>{0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43, 0x92, 0x8E, 0xBB, 0xEE, 0x25,
                                           0x69, 0x78, 0x02}));
}

// The module's three classes, as on Linux.
TEST(WindowsModule, CarriesTheThreeClasses)
{
  const auto& classes = Bundle()->classes();
  ASSERT_EQ(classes.size(), 3u);
  EXPECT_EQ(classes[0].name, "VexaTintrel");
  EXPECT_EQ(classes[1].name, "VexaTintrel Stereo");
  // The three ids differ only in the second-last byte: 75 for the first class, 73 here and 6B for
  // the sidechain one.
  EXPECT_EQ(classes[1].cid_text(), "F2AEE70D00DE4F4E516F726C6C767332");
  EXPECT_EQ(classes[2].name, "VexaTintrel Sidechain");
  EXPECT_EQ(classes[2].cid_text(), "F2AEE70D00DE4F4E516F726C6C766B32");
  hosting::Plugin stereo(Bundle(), "VexaTintrel Stereo");
  const auto ins = stereo.buses(vst3::kAudio, vst3::kInput);
  // Two input buses: the stereo main one, then the auxiliary one checked below.
  ASSERT_EQ(ins.size(), 2u);
  EXPECT_EQ(ins[0].channels, 2);
  EXPECT_EQ(ins[1].bus_type, vst3::kAux);
}

TEST(WindowsModule, RefusalsCarryComCodes)
{
  vst3::IPluginFactory3* f = Bundle()->factory3();
  vst3::PClassInfo info{};
  // With three classes the valid indexes are 0 to 2, so 3 is the first one out of range.
  EXPECT_EQ(static_cast<std::uint32_t>(f->getClassInfo(3, &info)), 0x80070057u);
  // Starts as a non-null dummy that is never dereferenced, so the null check below proves that the
  // failing call cleared it.
  void* obj = reinterpret_cast<void*>(0x1);
  // Ends in 33 where the first class ends in 32, so it matches none of the three ids.
  const vst3::TUID otherClass = vst3::make_tuid(0xF2AEE70D, 0x00DE4F4E, 0x516F726C, 0x6C767533);
  EXPECT_EQ(static_cast<std::uint32_t>(f->createInstance(otherClass, vst3::IComponent::iid, &obj)), 0x80004002u);
  EXPECT_EQ(obj, nullptr);
  // Set again because the call before left it null.
  obj = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(static_cast<std::uint32_t>(f->queryInterface(vst3::IComponent::iid, &obj)), 0x80004002u);
  EXPECT_EQ(obj, nullptr);
}

// GetPluginFactory hands out one factory at a time and a new one once the old is gone.
TEST(WindowsModule, GetPluginFactoryCountsReferencesAndRemakesTheFactory)
{
  Dll dll(SingleFile());
  ASSERT_NE(dll.handle, nullptr);
  auto get = reinterpret_cast<vst3::GetFactoryProc>(
      reinterpret_cast<void*>(GetProcAddress(dll.handle, vst3::kGetFactoryName)));
  ASSERT_NE(get, nullptr);
  vst3::IPluginFactory* first = get();
  ASSERT_NE(first, nullptr);
  // Returns the same object with one more reference, so the two releases report 1 and then 0 left.
  vst3::IPluginFactory* second = get();
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->release(), 1u);
  EXPECT_EQ(first->release(), 0u);
  // Not compared with first, as a new factory may land at the freed address. Its release has to
  // come before dll unloads the code behind it.
  vst3::IPluginFactory* again = get();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->countClasses(), 3);
  EXPECT_EQ(again->release(), 0u);
}

}  // namespace
}  // namespace Vexa::test
