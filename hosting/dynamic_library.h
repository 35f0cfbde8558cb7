#pragma once

// A loaded shared library. The platform code lives in dynamic_library_<platform>.cpp.

#include <filesystem>
#include <memory>
#include <string>

namespace Vexa::hosting {

class DynamicLibrary
{
public:
  /// Loads the library at `path` (symbols resolved now, kept local to the library).
  /// Throws std::runtime_error "cannot load PATH: REASON".
  static std::unique_ptr<DynamicLibrary> open(const std::filesystem::path& path);

  /// Unloads the library. Every pointer obtained from it becomes invalid.
  virtual ~DynamicLibrary() = default;

  /// Address of the exported symbol `name`, or null when it is not exported.
  virtual void* symbol(const char* name) const = 0;
  /// The platform handle (dlopen handle / HMODULE), as handed to ModuleEntry.
  virtual void* native_handle() const = 0;
};

}  // namespace Vexa::hosting
