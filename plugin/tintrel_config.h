#pragma once
// The one place holding VexaTintrel's build-time configuration; the plug-in object passes it
// to its framework base and the module factory reads its class information from it.

#include "framework/plugin_config.h"

namespace Vexa {

// Besides these: no event (MIDI) input and no side-chain channels, which the framework never
// offers; the module's file name is the build's (VexaTintrel.vst3, framework/vst3/CMakeLists.txt).
inline constexpr PluginConfig kVexaTintrelConfig{
    .name = "VexaTintrel",
    .manufacturer = "Quorlane",
    .version = VEXA_VERSION,  // the project version (CMakeLists.txt)
    .uniqueCode = FourCharCode("lvu2"),
    .manufacturerCode = FourCharCode("Qorl"),
    .channelIO = "1-1",
    .nParams = 11,
    .nPresets = 2,
    .latency = 0,
    .tail = 0,
    .isInstrument = false,
    .hasEditor = true,
    .initialSampleRate = 44100.0,
    .vendorUrl = "https://www.quorlane.example",
    .vendorEmail = "support@quorlane.example",
};

}  // namespace Vexa
