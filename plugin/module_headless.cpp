// The classes of the VexaTintrel module without their editors.

#include "plugin/module_class_list.h"

namespace Vexa {

std::span<const ModuleClass> HeadlessModuleClasses() { return kModuleClassList<false>; }

}  // namespace Vexa
