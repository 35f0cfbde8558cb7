// Load and unload entry points of the Linux module. A host calls ModuleEntry right after
// dlopen and ModuleExit before dlclose; both may repeat. InitDll / ExitDll are the
// Windows names, exported here as well for hosts that look them up everywhere.

#include "framework/vst3/module_export.h"
#include "framework/vst3/module_handle.h"

VEXA_MODULE_EXPORT bool ModuleEntry(void* dlopenHandle)
{
  Vexa::SetModuleHandle(dlopenHandle);
  return true;
}

VEXA_MODULE_EXPORT bool ModuleExit() { return true; }

VEXA_MODULE_EXPORT bool InitDll() { return true; }

VEXA_MODULE_EXPORT bool ExitDll() { return true; }
