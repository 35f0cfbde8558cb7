/*
 * Looks up both entry points before calling either, so a binary without ModuleExit is rejected
 * before ModuleEntry has run. The returned pointer lies inside the library and is valid only while
 * that stays loaded.
 */
#include "hosting/entry_points.h"

#include <stdexcept>

namespace Vexa::hosting {

vst3::ModuleExitProc enter_module(const DynamicLibrary& library, const std::string& where)
{
  auto entry = reinterpret_cast<vst3::ModuleEntryProc>(library.symbol(vst3::kModuleEntryName));
  auto exit = reinterpret_cast<vst3::ModuleExitProc>(library.symbol(vst3::kModuleExitName));
  if (entry == nullptr || exit == nullptr) {
    throw std::runtime_error("not a VST3 module (no ModuleEntry/ModuleExit): " + where);
  }
  if (!entry(library.native_handle())) {
    throw std::runtime_error("ModuleEntry failed: " + where);
  }
  return exit;
}

}  // namespace Vexa::hosting
