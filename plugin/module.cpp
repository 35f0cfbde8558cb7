// The classes of the VexaTintrel module: the one expander class.

#include "framework/module_class.h"
#include "plugin/tintrel_config.h"
#include "plugin/vexa_tintrel.h"

#include <memory>

namespace Vexa {
namespace {

std::unique_ptr<IPlugVST3> CreateVexaTintrel() { return std::make_unique<VexaTintrel>(); }

constexpr ModuleClass kClasses[] = {
    {&kVexaTintrelConfig, "Fx|Dynamics", &CreateVexaTintrel},
};

}  // namespace

std::span<const ModuleClass> ModuleClasses() { return kClasses; }

}  // namespace Vexa
