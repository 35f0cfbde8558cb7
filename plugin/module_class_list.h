#pragma once
// The classes of the VexaTintrel module, listed once: the mono expander first (the class a
// host has always found), then its linked stereo and side-chain siblings. module.cpp offers
// them with their editors, module_headless.cpp without (for a processing object that links
// no graphics).

#include "framework/module_class.h"
#include "plugin/tintrel_config.h"
#include "plugin/vexa_tintrel.h"
#include "plugin/vexa_tintrel_linked.h"

#include <memory>

namespace Vexa {

template <bool withEditor>
std::unique_ptr<IPlugVST3> CreateVexaTintrel()
{
  if constexpr (withEditor) {
    return std::make_unique<VexaTintrel>();
  } else {
    return std::make_unique<VexaTintrel>(VexaTintrel::WithoutEditor{});
  }
}

template <bool withEditor, const PluginConfig& config, std::int32_t channels>
std::unique_ptr<IPlugVST3> CreateVexaTintrelLinked()
{
  if constexpr (withEditor) {
    return std::make_unique<VexaTintrelLinked>(config, channels);
  } else {
    return std::make_unique<VexaTintrelLinked>(config, channels, VexaTintrelLinked::WithoutEditor{});
  }
}

template <bool withEditor>
inline constexpr ModuleClass kModuleClassList[] = {
    {&kVexaTintrelConfig, "Fx|Dynamics", &CreateVexaTintrel<withEditor>},
    {&kVexaTintrelStereoConfig, "Fx|Dynamics|Stereo",
     &CreateVexaTintrelLinked<withEditor, kVexaTintrelStereoConfig, 2>},
    {&kVexaTintrelSidechainConfig, "Fx|Dynamics", &CreateVexaTintrelLinked<withEditor, kVexaTintrelSidechainConfig, 1>},
};

}  // namespace Vexa
