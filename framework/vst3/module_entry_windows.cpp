// Load and unload entry points of the Windows module. DllMain keeps the module's own
// handle when the DLL is mapped; InitDll, which a VST3 host calls right after loading the
// module, makes it the handle the module's users see (ModuleHandle). ExitDll has nothing
// to undo. The exports and their ordinals are listed in module_exports.def.

#include "framework/vst3/module_export.h"
#include "framework/vst3/module_handle.h"

#include <windows.h>

namespace {

HINSTANCE loadedInstance = nullptr;  // written once, under the loader lock, before any call

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
  if (reason == DLL_PROCESS_ATTACH) {
    loadedInstance = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

VEXA_MODULE_EXPORT bool InitDll()
{
  Vexa::SetModuleHandle(loadedInstance);
  return true;
}

VEXA_MODULE_EXPORT bool ExitDll() { return true; }
