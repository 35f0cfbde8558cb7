#include "hosting/entry_points.h"

#include <stdexcept>

namespace Vexa::hosting {

// InitDll and ExitDll take no argument: the module keeps its own HMODULE from DllMain.
vst3::ModuleExitProc enter_module(const DynamicLibrary& library, const std::string& where)
{
  auto init = reinterpret_cast<vst3::InitDllProc>(library.symbol(vst3::kInitDllName));
  auto exit = reinterpret_cast<vst3::ExitDllProc>(library.symbol(vst3::kExitDllName));
  if (init == nullptr || exit == nullptr) {
    throw std::runtime_error("not a VST3 module (no InitDll/ExitDll): " + where);
  }
  if (!init()) {
    throw std::runtime_error("InitDll failed: " + where);
  }
  return exit;
}

}  // namespace Vexa::hosting
