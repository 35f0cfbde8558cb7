#pragma once
// What the bundle's description, its DSP object and its UI object must agree on, derived
// once from a class's configuration: the URIs (under the vendor's own domain) and the
// order of the ports.
//
//   port 0 .. nIn - 1                 main audio inputs
//   then nAux ports                   side-chain inputs (lv2:isSideChain), for a class
//                                     with one; live while the host connects every one
//   then nOut ports                   audio outputs
//   then one port per parameter       its plain value, in parameter order
//   then "enabled"                    lv2:enabled, 1 = processing, 0 = bypassed
//   then "freewheel"                  lv2:freeWheeling, 1 = the host renders offline

#include "framework/iplug_base.h"
#include "framework/plugin_config.h"

#include <cstdint>
#include <string>

namespace Vexa::lv2 {

/// "<vendorUrl>/plugins/<name in lower case>": the plug-in's URI, which hosts save.
std::string PluginUri(const PluginConfig& config);
/// The X11 UI of the plug-in: PluginUri + "/ui".
std::string UiUri(const PluginConfig& config);
/// The state property holding the saved-state bytes, the same for every class (a preset
/// applies to several): "<vendorUrl>/plugins#state".
std::string StateKeyUri(const PluginConfig& config);
/// Factory preset `name`: "<vendorUrl>/presets/<name, lower case, blanks as '-'>", shared
/// by every class the preset applies to.
std::string PresetUri(const PluginConfig& config, const char* name);
/// A parameter's port symbol: its name in lower case, every other character than a
/// letter or a digit as '_' ("Max reduction" -> "max_reduction"). Stable: hosts save it.
std::string PortSymbol(const char* name);

struct PortLayout
{
  std::uint32_t nIn = 0;
  std::uint32_t nAux = 0;
  std::uint32_t nOut = 0;
  std::uint32_t nParams = 0;

  explicit PortLayout(const IPlugBase& plug)
    : nIn(static_cast<std::uint32_t>(plug.NInChannels())),
      nAux(static_cast<std::uint32_t>(plug.NAuxChannels())),
      nOut(static_cast<std::uint32_t>(plug.NOutChannels())),
      nParams(static_cast<std::uint32_t>(plug.NParams()))
  {}

  std::uint32_t FirstAux() const { return nIn; }
  std::uint32_t FirstOutput() const { return nIn + nAux; }
  std::uint32_t FirstParam() const { return FirstOutput() + nOut; }
  std::uint32_t Enabled() const { return FirstParam() + nParams; }
  std::uint32_t Freewheel() const { return Enabled() + 1; }
  std::uint32_t Count() const { return Freewheel() + 1; }
  bool IsParam(std::uint32_t port) const { return port >= FirstParam() && port < Enabled(); }
};

}  // namespace Vexa::lv2
