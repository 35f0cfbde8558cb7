#pragma once

// The platform's load and unload entry points of a VST3 module binary: ModuleEntry /
// ModuleExit on Linux, InitDll / ExitDll on Windows. One file per platform.

#include "hosting/dynamic_library.h"
#include "vst3/factory.h"

#include <string>

namespace Vexa::hosting {

/// Calls the load entry point of `library` and returns the unload entry point to call
/// before the library goes. Throws std::runtime_error "not a VST3 module (no ENTRY/EXIT):
/// WHERE" when either is not exported, "ENTRY failed: WHERE" when the entry answers false.
vst3::ModuleExitProc enter_module(const DynamicLibrary& library, const std::string& where);

}  // namespace Vexa::hosting
