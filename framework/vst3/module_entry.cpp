// GetPluginFactory: the factory over the classes the plug-in lists (ModuleClasses). The
// platform's load and unload entry points live in module_entry_<platform>.cpp.

#include "framework/module_class.h"
#include "framework/vst3/factory.h"
#include "framework/vst3/module_export.h"

/// One reference per call, which the host releases. Null only when the factory cannot be
/// allocated.
VEXA_MODULE_EXPORT Vexa::vst3::IPluginFactory* ABI_CALL GetPluginFactory()
{
  try {
    return Vexa::PluginFactory::Acquire(Vexa::ModuleClasses());
  } catch (...) {
    return nullptr;
  }
}
