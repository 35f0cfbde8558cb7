#pragma once
// What the module's factory tells a host about itself and its single class, built from
// the plug-in's build-time configuration.

#include "framework/iplug_vst3.h"
#include "framework/plugin_config.h"
#include "vst3/factory.h"

#include <memory>

namespace Vexa {

/// Makes a new plug-in object; called with the factory's creation lock held.
using PluginCreateFunction = std::unique_ptr<IPlugVST3> (*)();

/// The one class a module offers.
struct ModuleClass
{
  const PluginConfig* config;  // names, codes, version
  const char* subCategories;   // '|'-joined, e.g. "Fx|Dynamics"
  PluginCreateFunction create;
};

/// The class id: the four words 0xF2AEE70D, 0x00DE4F4E, the manufacturer code and the
/// unique code, laid out per platform (vst3::make_tuid), so its text form
/// F2AEE70D00DE4F4E + the two codes in hex is the same on every platform.
vst3::TUID ClassId(const PluginConfig& config);

/// The factory and class records, filled once per factory.
struct ClassRecords
{
  vst3::PFactoryInfo factory;  // vendor = manufacturer, url, email, kUnicode
  vst3::PClassInfo info;       // cid, kManyInstances, "Audio Module Class", name
  vst3::PClassInfo2 info2;     // + classFlags 2, sub-categories, empty vendor, version, "VST 3.6.0"
  vst3::PClassInfoW infoW;     // the same, names in UTF-16
};

ClassRecords MakeClassRecords(const ModuleClass& moduleClass);

}  // namespace Vexa
