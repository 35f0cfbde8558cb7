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

}  // namespace

vst3::TUID ClassId(const PluginConfig& config)
{
  return vst3::make_tuid(kClassIdWord1, kClassIdWord2, config.manufacturerCode, config.uniqueCode);
}

ClassRecords MakeClassRecords(const ModuleClass& moduleClass)
{
  const PluginConfig& config = *moduleClass.config;
  ClassRecords r;
  std::memset(&r, 0, sizeof r);

  const vst3::TUID cid = ClassId(config);
  const vst3::uint32 flags = vst3::kSimpleModeSupported;

  r.info.cid = cid;
  r.info.cardinality = vst3::PClassInfo::kManyInstances;
  Ascii(r.info.category, vst3::kVstAudioEffectClass);
  Ascii(r.info.name, config.name);

  r.info2.cid = cid;
  r.info2.cardinality = vst3::PClassInfo::kManyInstances;
  Ascii(r.info2.category, vst3::kVstAudioEffectClass);
  Ascii(r.info2.name, config.name);
  r.info2.classFlags = flags;
  Ascii(r.info2.subCategories, moduleClass.subCategories);
  Ascii(r.info2.vendor, "");  // the factory's vendor applies
  Ascii(r.info2.version, config.version);
  Ascii(r.info2.sdkVersion, kSdkVersion);

  r.infoW.cid = cid;
  r.infoW.cardinality = vst3::PClassInfo::kManyInstances;
  Ascii(r.infoW.category, vst3::kVstAudioEffectClass);
  Wide(r.infoW.name, config.name);
  r.infoW.classFlags = flags;
  Ascii(r.infoW.subCategories, moduleClass.subCategories);
  Wide(r.infoW.vendor, "");
  Wide(r.infoW.version, config.version);
  Wide(r.infoW.sdkVersion, kSdkVersion);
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
