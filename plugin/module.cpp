// The classes of the VexaTintrel module: the mono expander first (the class a host has
// always found), then its linked stereo and side-chain siblings.

#include "framework/module_class.h"
#include "plugin/tintrel_config.h"
#include "plugin/vexa_tintrel.h"
#include "plugin/vexa_tintrel_linked.h"

#include <memory>

namespace Vexa {
namespace {

std::unique_ptr<IPlugVST3> CreateVexaTintrel() { return std::make_unique<VexaTintrel>(); }

std::unique_ptr<IPlugVST3> CreateVexaTintrelStereo()
{
  return std::make_unique<VexaTintrelLinked>(kVexaTintrelStereoConfig, 2);
}

std::unique_ptr<IPlugVST3> CreateVexaTintrelSidechain()
{
  return std::make_unique<VexaTintrelLinked>(kVexaTintrelSidechainConfig, 1);
}

constexpr ModuleClass kClasses[] = {
    {&kVexaTintrelConfig, "Fx|Dynamics", &CreateVexaTintrel},
    {&kVexaTintrelStereoConfig, "Fx|Dynamics|Stereo", &CreateVexaTintrelStereo},
    {&kVexaTintrelSidechainConfig, "Fx|Dynamics", &CreateVexaTintrelSidechain},
};

}  // namespace

std::span<const ModuleClass> ModuleClasses() { return kClasses; }

}  // namespace Vexa
