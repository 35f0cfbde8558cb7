#pragma once
// What the module's factory tells a host about itself and each of its classes, built from
// the plug-ins' build-time configuration.

#include "framework/module_class.h"
#include "framework/plugin_config.h"
#include "vst3/factory.h"

#include <span>

namespace Vexa {

/// The class id: the four words 0xF2AEE70D, 0x00DE4F4E, the manufacturer code and the
/// unique code, laid out per platform (vst3::make_tuid), so its text form
/// F2AEE70D00DE4F4E + the two codes in hex is the same on every platform.
vst3::TUID ClassId(const PluginConfig& config);

/// The records of one class, filled once per factory.
struct ClassRecords
{
  vst3::PClassInfo info;    // cid, kManyInstances, "Audio Module Class", name
  vst3::PClassInfo2 info2;  // + classFlags 2, sub-categories, empty vendor, version, "VST 3.6.0"
  vst3::PClassInfoW infoW;  // the same, names in UTF-16
};

ClassRecords MakeClassRecords(const ModuleClass& moduleClass);

/// The factory's own record: vendor = the first class's manufacturer, its url and email,
/// kUnicode. All zero (kUnicode set) for an empty list.
vst3::PFactoryInfo MakeFactoryInfo(std::span<const ModuleClass> classes);

}  // namespace Vexa
