// GetPluginFactory, and the one class this module offers. The platform's load and unload
// entry points live in module_entry_<platform>.cpp.

#include "framework/vst3/factory.h"
#include "framework/vst3/module_export.h"
#include "plugin/tintrel_config.h"
#include "plugin/vexa_tintrel.h"

#include <memory>

namespace Vexa {
namespace {

std::unique_ptr<IPlugVST3> CreateVexaTintrel() { return std::make_unique<VexaTintrel>(); }

constexpr ModuleClass kVexaTintrelClass{&kVexaTintrelConfig, "Fx|Dynamics", &CreateVexaTintrel};

}  // namespace
}  // namespace Vexa

/// One reference per call, which the host releases. Null only when the factory cannot be
/// allocated.
VEXA_MODULE_EXPORT Vexa::vst3::IPluginFactory* ABI_CALL GetPluginFactory()
{
  try {
    return Vexa::PluginFactory::Acquire(Vexa::kVexaTintrelClass);
  } catch (...) {
    return nullptr;
  }
}
