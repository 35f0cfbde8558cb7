#pragma once
// The preset-discovery factory: one provider that lists every class's factory presets
// as presets inside the plug-in (location kind "plugin", load keys "0", "1", ...).

#include "clap/preset_discovery.h"

namespace Vexa {

const clap::clap_preset_discovery_factory* ClapPresetDiscoveryFactory();

}  // namespace Vexa
