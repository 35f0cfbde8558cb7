// The classes of the VexaTintrel module, each with its editor.

#include "plugin/module_class_list.h"

namespace Vexa {

std::span<const ModuleClass> ModuleClasses() { return kModuleClassList<true>; }

}  // namespace Vexa
