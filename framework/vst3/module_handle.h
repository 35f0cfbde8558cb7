#pragma once
// The platform handle of this module (the dlopen handle on Linux, the HMODULE on Windows),
// kept by the platform's entry point for whoever loads resources from the module.

namespace Vexa {

/// Null until the entry point has run. [any thread]
void* ModuleHandle() noexcept;
void SetModuleHandle(void* handle) noexcept;

}  // namespace Vexa
