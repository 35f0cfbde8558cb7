#pragma once
// The CLAP descriptors of the module's classes (ModuleClasses), made once and kept in
// static storage until the process ends, so they stay valid whatever the host does with
// init and deinit.

#include "clap/plugin.h"
#include "framework/module_class.h"

#include <cstdint>
#include <span>
#include <string>

namespace Vexa {

/// One class as CLAP sees it.
struct ClapClass
{
  const ModuleClass* moduleClass = nullptr;
  clap::clap_plugin_descriptor descriptor{};
};

/// Every class of the module, in ModuleClasses() order.
std::span<const ClapClass> ClapClasses();
/// The class whose id equals `id` exactly, or null.
const ClapClass* FindClapClass(const char* id);

/// The reverse-domain id of a class: the vendor address's host name without "www.",
/// reversed, then the class name in lower case with blanks as dots
/// ("https://www.quorlane.example", "VexaTintrel Stereo" -> "example.quorlane.vexatintrel.stereo").
std::string ClapPluginId(const PluginConfig& config);

}  // namespace Vexa
