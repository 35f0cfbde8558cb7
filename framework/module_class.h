#pragma once
// The classes a module offers, as the plug-in built into it lists them. The framework's
// module entry and factory read this list; they know no particular plug-in.

#include "framework/iplug_vst3.h"
#include "framework/plugin_config.h"

#include <memory>
#include <span>

namespace Vexa {

/// Makes a new plug-in object; called with the factory's creation lock held.
using PluginCreateFunction = std::unique_ptr<IPlugVST3> (*)();

/// One class of the module.
struct ModuleClass
{
  const PluginConfig* config;  // names, codes, version
  const char* subCategories;   // '|'-joined, e.g. "Fx|Dynamics"
  PluginCreateFunction create;
};

/// The module's classes in the order the factory reports them, in static storage. Defined
/// once per module by the plug-in it is built for; the framework only declares it.
std::span<const ModuleClass> ModuleClasses();

/// The same classes in the same order, each made without its editor: for a format whose
/// processing object links no graphics library and shows its editor from another module.
std::span<const ModuleClass> HeadlessModuleClasses();

}  // namespace Vexa
