// The module as a host first meets it: exported symbols, factory and class information,
// instance creation and the factory's lifetime. Everything goes through the built bundle.

#include "vst3/factory.h"
#include "bundle_fixture.h"
#include "hosting/text.h"
#include "plugin/tintrel_config.h"
#include "vst3/edit_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace Vexa::test {
namespace {

using ::testing::ElementsAre;

// The class id on Linux: the words F2AEE70D 00DE4F4E 'Qorl' 'lvu2', each big-endian.
constexpr std::array<unsigned char, 16> kClassIdBytes = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                                         'Q',  'o',  'r',  'l',  'l',  'v',  'u',  '2'};

std::array<unsigned char, 16> Bytes(const vst3::TUID& id)
{
  std::array<unsigned char, 16> b{};
  std::memcpy(b.data(), id.bytes, 16);
  return b;
}

// Where the binary lies, found without loading it.
std::string BinaryPath()
{
  return (std::filesystem::path(VEXA_BUNDLE_PATH) / "Contents" / "x86_64-linux" / "VexaTintrel.so").string();
}

TEST(ModuleBinary, ExportsExactlyTheFiveEntryPoints)
{
  const std::string command = "nm -D --defined-only '" + BinaryPath() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char address[64], type[8], name[512];
    if (std::sscanf(line, "%63s %7s %511s", address, type, name) == 3) {
      names.insert(name);
    }
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, (std::set<std::string>{"ExitDll", "GetPluginFactory", "InitDll", "ModuleEntry", "ModuleExit"}));
}

TEST(ModuleBinary, LivesInsideTheBundleUnderItsName) { EXPECT_EQ(Bundle()->binary_path().string(), BinaryPath()); }

TEST(ModuleBinary, EntryPointsAnswerTrue)
{
  auto init = reinterpret_cast<vst3::InitDllProc>(Bundle()->symbol(vst3::kInitDllName));
  auto exit = reinterpret_cast<vst3::ExitDllProc>(Bundle()->symbol(vst3::kExitDllName));
  auto entry = reinterpret_cast<vst3::ModuleEntryProc>(Bundle()->symbol(vst3::kModuleEntryName));
  auto leave = reinterpret_cast<vst3::ModuleExitProc>(Bundle()->symbol(vst3::kModuleExitName));
  ASSERT_TRUE(init && exit && entry && leave);
  EXPECT_TRUE(init());
  EXPECT_TRUE(exit());
  // Entry and exit may repeat; the module keeps working.
  EXPECT_TRUE(entry(nullptr));
  EXPECT_TRUE(leave());
  EXPECT_EQ(Bundle()->factory()->countClasses(), 3);
}

TEST(ModuleFactory, InformationNamesTheVendor)
{
  const hosting::FactoryInfo& info = Bundle()->factory_info();
  EXPECT_EQ(info.vendor, "Quorlane");
  EXPECT_EQ(info.url, kVexaTintrelConfig.vendorUrl);
  EXPECT_EQ(info.email, kVexaTintrelConfig.vendorEmail);
  EXPECT_EQ(info.flags, vst3::PFactoryInfo::kUnicode);
  EXPECT_NE(Bundle()->factory2(), nullptr);
  EXPECT_NE(Bundle()->factory3(), nullptr);
  EXPECT_EQ(Bundle()->set_host_context_result(), vst3::kNotImplemented);
}

TEST(ModuleFactory, ClassInformationInAllThreeForms)
{
  vst3::IPluginFactory3* f = Bundle()->factory3();
  ASSERT_EQ(f->countClasses(), 3);

  vst3::PClassInfo info{};
  ASSERT_EQ(f->getClassInfo(0, &info), vst3::kResultOk);
  EXPECT_EQ(Bytes(info.cid), kClassIdBytes);
  EXPECT_EQ(hosting::id_text(info.cid), "F2AEE70D00DE4F4E516F726C6C767532");
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "VexaTintrel");

  vst3::PClassInfo2 info2{};
  ASSERT_EQ(f->getClassInfo2(0, &info2), vst3::kResultOk);
  EXPECT_EQ(Bytes(info2.cid), kClassIdBytes);
  EXPECT_EQ(info2.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info2.category, "Audio Module Class");
  EXPECT_STREQ(info2.name, "VexaTintrel");
  EXPECT_EQ(info2.classFlags, 2u);
  EXPECT_STREQ(info2.subCategories, "Fx|Dynamics");
  EXPECT_STREQ(info2.vendor, "");
  EXPECT_STREQ(info2.version, "1.0.0");
  EXPECT_STREQ(info2.sdkVersion, "VST 3.6.0");

  vst3::PClassInfoW infoW{};
  ASSERT_EQ(f->getClassInfoUnicode(0, &infoW), vst3::kResultOk);
  EXPECT_EQ(Bytes(infoW.cid), kClassIdBytes);
  EXPECT_EQ(infoW.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(infoW.category, "Audio Module Class");
  EXPECT_EQ(hosting::to_utf8(infoW.name, 64), "VexaTintrel");
  EXPECT_EQ(infoW.classFlags, 2u);
  EXPECT_STREQ(infoW.subCategories, "Fx|Dynamics");
  EXPECT_EQ(hosting::to_utf8(infoW.vendor, 64), "");
  EXPECT_EQ(hosting::to_utf8(infoW.version, 64), "1.0.0");
  EXPECT_EQ(hosting::to_utf8(infoW.sdkVersion, 64), "VST 3.6.0");
}

// The mono class stays first, as hosts and saved projects know it; its siblings follow with
// their own ids and names and everything else alike.
struct ClassCase
{
  vst3::int32 index;
  const char* id;
  const char* name;
  const char* subCategories;
};

class ModuleClasses : public ::testing::TestWithParam<ClassCase>
{};

TEST_P(ModuleClasses, HaveTheirOwnIdAndName)
{
  const ClassCase& c = GetParam();
  vst3::IPluginFactory3* f = Bundle()->factory3();
  vst3::PClassInfo2 info2{};
  ASSERT_EQ(f->getClassInfo2(c.index, &info2), vst3::kResultOk);
  EXPECT_EQ(hosting::id_text(info2.cid), c.id);
  EXPECT_STREQ(info2.name, c.name);
  EXPECT_STREQ(info2.category, "Audio Module Class");
  EXPECT_STREQ(info2.subCategories, c.subCategories);
  EXPECT_STREQ(info2.version, "1.0.0");
  vst3::PClassInfoW infoW{};
  ASSERT_EQ(f->getClassInfoUnicode(c.index, &infoW), vst3::kResultOk);
  EXPECT_EQ(hosting::to_utf8(infoW.name, 64), c.name);
  EXPECT_STREQ(infoW.subCategories, c.subCategories);
}

INSTANTIATE_TEST_SUITE_P(
    Three, ModuleClasses,
    ::testing::Values(ClassCase{0, "F2AEE70D00DE4F4E516F726C6C767532", "VexaTintrel", "Fx|Dynamics"},
                      ClassCase{1, "F2AEE70D00DE4F4E516F726C6C767332", "VexaTintrel Stereo", "Fx|Dynamics|Stereo"},
                      ClassCase{2, "F2AEE70D00DE4F4E516F726C6C766B32", "VexaTintrel Sidechain", "Fx|Dynamics"}));

TEST(ModuleFactory, ClassIndexOutsideTheThreeIsAnInvalidArgument)
{
  vst3::IPluginFactory3* f = Bundle()->factory3();
  for (vst3::int32 index : {3, -1, 0x7FFFFFFF}) {
    vst3::PClassInfo info{};
    vst3::PClassInfo2 info2{};
    vst3::PClassInfoW infoW{};
    EXPECT_EQ(f->getClassInfo(index, &info), vst3::kInvalidArgument) << index;
    EXPECT_EQ(f->getClassInfo2(index, &info2), vst3::kInvalidArgument) << index;
    EXPECT_EQ(f->getClassInfoUnicode(index, &infoW), vst3::kInvalidArgument) << index;
  }
}

TEST(ModuleFactory, CreateInstanceRefusesAnUnknownClassOrInterface)
{
  vst3::IPluginFactory* f = Bundle()->factory();
  const vst3::TUID cid = Bundle()->classes().at(0).cid;
  const vst3::TUID otherClass = vst3::make_tuid(0xF2AEE70D, 0x00DE4F4E, 0x516F726C, 0x6C767533);

  void* obj = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(f->createInstance(otherClass, vst3::IComponent::iid, &obj), vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);

  // The instance made for a missing interface is released again (the sanitizer build's
  // leak check would see it otherwise).
  for (const vst3::TUID& iid : {vst3::IConnectionPoint::iid, vst3::IPluginFactory::iid, vst3::IMidiMapping::iid}) {
    obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(f->createInstance(cid, iid, &obj), vst3::kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }

  obj = nullptr;
  ASSERT_EQ(f->createInstance(cid, vst3::IEditController::iid, &obj), vst3::kResultOk);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(static_cast<vst3::IEditController*>(obj)->release(), 0u);  // the caller held the only reference
}

TEST(ModuleFactory, QueriesAnswerTheThreeFactoryInterfacesOnly)
{
  vst3::IPluginFactory* f = Bundle()->factory();
  for (const vst3::TUID& iid :
       {vst3::FUnknown::iid, vst3::IPluginFactory::iid, vst3::IPluginFactory2::iid, vst3::IPluginFactory3::iid}) {
    void* obj = nullptr;
    ASSERT_EQ(f->queryInterface(iid, &obj), vst3::kResultOk);
    static_cast<vst3::FUnknown*>(obj)->release();
  }
  void* obj = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(f->queryInterface(vst3::IComponent::iid, &obj), vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

// GetPluginFactory hands out one factory at a time; a new one once the old is gone. Loaded
// with dlopen directly, so no Module holds a reference of its own.
TEST(ModuleFactory, GetPluginFactoryCountsReferencesAndRemakesTheFactory)
{
  void* library = dlopen(BinaryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto get = reinterpret_cast<vst3::GetFactoryProc>(dlsym(library, vst3::kGetFactoryName));
  ASSERT_NE(get, nullptr);

  // Other tests of this process may hold the bundle's factory through Bundle(); start
  // from that count.
  vst3::IPluginFactory* first = get();
  ASSERT_NE(first, nullptr);
  const vst3::uint32 held = first->addRef() - 1;  // references including ours
  first->release();
  vst3::IPluginFactory* second = get();
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->addRef(), held + 2);
  second->release();
  second->release();
  EXPECT_EQ(first->release(), held - 1);

  if (held == 1) {
    // That was the last reference: a later call makes a new factory with a count of 1.
    vst3::IPluginFactory* fresh = get();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->addRef(), 2u);
    fresh->release();
    EXPECT_EQ(fresh->countClasses(), 3);
    EXPECT_EQ(fresh->release(), 0u);
  }
  dlclose(library);
}

}  // namespace
}  // namespace Vexa::test
