#pragma once
// The one place holding VexaTintrel's build-time configuration; the plug-in object passes it
// to its framework base and the module factory reads its class information from it.

#include "framework/plugin_config.h"

namespace Vexa {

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
    .midiInput = false,
    .sideChainChannels = 0,
    .initialSampleRate = 44100.0,
    .moduleFileName = "VexaTintrel x64.vst3",
    .vendorUrl = "https://www.quorlane.example",
    .vendorEmail = "support@quorlane.example",
};

}  // namespace Vexa
