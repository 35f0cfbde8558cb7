#include "framework/vst3/class_info.h"

#include "framework/host_text.h"
#include "framework/vst3/vst3_convert.h"

#include <cstring>
#include <string_view>

namespace Vexa {
namespace {

// The first two words of every class id of ours; the last two are the plug-in's codes.
constexpr vst3::uint32 kClassIdWord1 = 0xF2AEE70D;
constexpr vst3::uint32 kClassIdWord2 = 0x00DE4F4E;

constexpr const char* kSdkVersion = "VST 3.6.0";

template <std::size_t N>
void Ascii(char (&dst)[N], std::string_view text)
{
  CopyAscii(dst, N, text);
}

template <std::size_t N>
void Wide(vst3::char16 (&dst)[N], std::string_view text)
{
  std::memset(dst, 0, sizeof dst);
  CopyUtf16(dst, N, WidenToUtf16(text));
}

// The same text into an ASCII or a UTF-16 field.
template <std::size_t N>
void Text(char (&dst)[N], std::string_view text)
{
  Ascii(dst, text);
}

template <std::size_t N>
void Text(vst3::char16 (&dst)[N], std::string_view text)
{
  Wide(dst, text);
}

// One class record of any of the three versions: the fields the first version has, then,
// for the second version and its UTF-16 twin, the rest.
template <typename Record>
void FillClassRecord(Record& r, const vst3::TUID& cid, const ModuleClass& moduleClass)
{
  const PluginConfig& config = *moduleClass.config;
  r.cid = cid;
  r.cardinality = vst3::PClassInfo::kManyInstances;
  Ascii(r.category, vst3::kVstAudioEffectClass);
  Text(r.name, config.name);
  if constexpr (requires { r.classFlags; }) {
    r.classFlags = vst3::kSimpleModeSupported;
    Ascii(r.subCategories, moduleClass.subCategories);
    Text(r.vendor, "");  // the factory's vendor applies
    Text(r.version, config.version);
    Text(r.sdkVersion, kSdkVersion);
  }
}

}  // namespace

vst3::TUID ClassId(const PluginConfig& config)
{
  return vst3::make_tuid(kClassIdWord1, kClassIdWord2, config.manufacturerCode, config.uniqueCode);
}

ClassRecords MakeClassRecords(const ModuleClass& moduleClass)
{
  ClassRecords r;
  std::memset(&r, 0, sizeof r);
  const vst3::TUID cid = ClassId(*moduleClass.config);
  FillClassRecord(r.info, cid, moduleClass);
  FillClassRecord(r.info2, cid, moduleClass);
  FillClassRecord(r.infoW, cid, moduleClass);
  return r;
}

vst3::PFactoryInfo MakeFactoryInfo(std::span<const ModuleClass> classes)
{
  vst3::PFactoryInfo info;
  std::memset(&info, 0, sizeof info);
  if (!classes.empty()) {
    const PluginConfig& config = *classes.front().config;
    Ascii(info.vendor, config.manufacturer);
    Ascii(info.url, config.vendorUrl);
    Ascii(info.email, config.vendorEmail);
  }
  info.flags = vst3::PFactoryInfo::kUnicode;
  return info;
}

}  // namespace Vexa
