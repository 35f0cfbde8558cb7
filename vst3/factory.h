#pragma once

// The module's factory: what a host reads to list the classes and how it creates
// instances, plus the module entry points a host looks up by name.

#include "vst3/base.h"

#include <cstddef>

namespace Vexa::vst3 {

inline constexpr int32 kNameSize = 64;
inline constexpr int32 kURLSize = 256;
inline constexpr int32 kEmailSize = 128;
inline constexpr int32 kCategorySize = 32;
inline constexpr int32 kSubCategoriesSize = 128;
inline constexpr int32 kVendorSize = 64;
inline constexpr int32 kVersionSize = 64;

/// Class category of an audio processor (the only one most hosts list).
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
/// Class category of a separate edit controller.
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";

/// Factory information. Strings are ASCII/UTF-8, NUL-terminated, truncated to their arrays.
struct PFactoryInfo
{
  enum FactoryFlags : int32 {
    kNoFlags = 0,
    kClassesDiscardable = 1,
    kLicenseCheck = 2,
    kComponentNonDiscardable = 8,
    kUnicode = 0x10,
  };

  char8 vendor[kNameSize];
  char8 url[kURLSize];
  char8 email[kEmailSize];
  int32 flags;  // FactoryFlags bits
};
static_assert(sizeof(PFactoryInfo) == 452);
static_assert(offsetof(PFactoryInfo, url) == 64);
static_assert(offsetof(PFactoryInfo, email) == 320);
static_assert(offsetof(PFactoryInfo, flags) == 448);

/// Basic class information.
struct PClassInfo
{
  enum ClassCardinality : int32 { kManyInstances = 0x7FFFFFFF };

  TUID cid;
  int32 cardinality;              // kManyInstances
  char8 category[kCategorySize];  // e.g. kVstAudioEffectClass
  char8 name[kNameSize];
};
static_assert(sizeof(PClassInfo) == 116);
static_assert(offsetof(PClassInfo, cardinality) == 16);
static_assert(offsetof(PClassInfo, category) == 20);
static_assert(offsetof(PClassInfo, name) == 52);

/// Class flags of PClassInfo2 / PClassInfoW.
enum ComponentFlags : uint32 {
  kDistributable = 1,
  kSimpleModeSupported = 2,
};

/// Second form of the class information, adding flags, sub-categories and versions.
struct PClassInfo2
{
  TUID cid;
  int32 cardinality;
  char8 category[kCategorySize];
  char8 name[kNameSize];
  uint32 classFlags;                        // ComponentFlags bits
  char8 subCategories[kSubCategoriesSize];  // '|'-joined, e.g. "Fx|Dynamics"
  char8 vendor[kVendorSize];                // empty: the factory's vendor applies
  char8 version[kVersionSize];              // e.g. "1.0.0"
  char8 sdkVersion[kVersionSize];           // e.g. "VST 3.6.0"
};
static_assert(sizeof(PClassInfo2) == 440);
static_assert(offsetof(PClassInfo2, classFlags) == 116);
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248);
static_assert(offsetof(PClassInfo2, version) == 312);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376);

/// Unicode form of the class information; name, vendor and versions are UTF-16.
struct PClassInfoW
{
  TUID cid;
  int32 cardinality;
  char8 category[kCategorySize];
  char16 name[kNameSize];
  uint32 classFlags;
  char8 subCategories[kSubCategoriesSize];
  char16 vendor[kVendorSize];
  char16 version[kVersionSize];
  char16 sdkVersion[kVersionSize];
};
static_assert(sizeof(PClassInfoW) == 696);
static_assert(offsetof(PClassInfoW, name) == 52);
static_assert(offsetof(PClassInfoW, classFlags) == 180);
static_assert(offsetof(PClassInfoW, subCategories) == 184);
static_assert(offsetof(PClassInfoW, vendor) == 312);
static_assert(offsetof(PClassInfoW, version) == 440);
static_assert(offsetof(PClassInfoW, sdkVersion) == 568);

/// The module's class factory, handed out by GetPluginFactory.
struct IPluginFactory : FUnknown
{
  static constexpr TUID iid = make_tuid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

  /// Fills the factory information. [main thread]
  virtual tresult ABI_CALL getFactoryInfo(PFactoryInfo* info) = 0;
  /// Number of classes, indices 0 .. count-1. [main thread]
  virtual int32 ABI_CALL countClasses() = 0;
  /// Class information by index; kInvalidArgument for an unknown index. [main thread]
  virtual tresult ABI_CALL getClassInfo(int32 index, PClassInfo* info) = 0;
  /// Creates a new instance of class `cid` and stores its interface `id` in `*obj`
  /// (reference count 1). kNoInterface for an unknown class or interface; `*obj` is
  /// then null. Both ids point at 16 bytes. [main thread]
  virtual tresult ABI_CALL createInstance(const char* cid, const char* id, void** obj) = 0;
};
static_assert(sizeof(IPluginFactory) == sizeof(void*));

struct IPluginFactory2 : IPluginFactory
{
  static constexpr TUID iid = make_tuid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

  /// Second form of the class information by index. [main thread]
  virtual tresult ABI_CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

struct IPluginFactory3 : IPluginFactory2
{
  static constexpr TUID iid = make_tuid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

  /// Unicode form of the class information by index. [main thread]
  virtual tresult ABI_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
  /// Hands the factory the host context (usually IHostApplication); the factory may
  /// keep a reference. [main thread]
  virtual tresult ABI_CALL setHostContext(FUnknown* context) = 0;
};

// Module entry points, all extern "C" and looked up by name:
//   all:     IPluginFactory* ABI_CALL GetPluginFactory();  one reference per call
//   Linux:   bool ModuleEntry(void* dlopen_handle); bool ModuleExit();
//   Windows: bool InitDll(); bool ExitDll();
using GetFactoryProc = IPluginFactory*(ABI_CALL*)();
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();
using InitDllProc = bool (*)();
using ExitDllProc = bool (*)();

inline constexpr const char* kGetFactoryName = "GetPluginFactory";
inline constexpr const char* kModuleEntryName = "ModuleEntry";
inline constexpr const char* kModuleExitName = "ModuleExit";
inline constexpr const char* kInitDllName = "InitDll";
inline constexpr const char* kExitDllName = "ExitDll";

}  // namespace Vexa::vst3
