#pragma once
// The classes of the VexaTintrel module, listed once: module.cpp offers them with their
// editors, module_headless.cpp without (for a processing object that links no graphics).

#include "framework/module_class.h"
#include "plugin/tintrel_config.h"
#include "plugin/vexa_tintrel.h"

#include <memory>

namespace Vexa {

template <typename Plugin, bool withEditor>
std::unique_ptr<IPlugVST3> CreatePlugin()
{
  if constexpr (withEditor) {
    return std::make_unique<Plugin>();
  } else {
    return std::make_unique<Plugin>(typename Plugin::WithoutEditor{});
  }
}

template <bool withEditor>
inline constexpr ModuleClass kModuleClassList[] = {
    {&kVexaTintrelConfig, "Fx|Dynamics", &CreatePlugin<VexaTintrel, withEditor>},
};

}  // namespace Vexa
