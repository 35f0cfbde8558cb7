#pragma once
// The one place holding the build-time configuration of the module's three classes; each
// plug-in object passes its record to its framework base and the module factory reads the
// class information from it. They share everything but names, codes and buses.

#include "framework/plugin_config.h"

namespace Vexa {

// Besides these: no event (MIDI) input, which the framework never offers; the module's file
// name is the build's (VexaTintrel.vst3, framework/vst3/CMakeLists.txt). The mono class has no
// side-chain.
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

/// Linked stereo: one stereo main input and output (a host may narrow both to mono) and a
/// side-chain of one or two channels, off until the host switches it on.
inline constexpr PluginConfig kVexaTintrelStereoConfig = [] {
  PluginConfig config = kVexaTintrelConfig;
  config.name = "VexaTintrel Stereo";
  config.uniqueCode = FourCharCode("lvs2");
  config.channelIO = "1-1 2-2";
  config.auxInput = {.name = "Sidechain", .minChannels = 1, .maxChannels = 2, .defaultActive = false};
  return config;
}();

/// Mono with a mono side-chain, off until the host switches it on.
inline constexpr PluginConfig kVexaTintrelSidechainConfig = [] {
  PluginConfig config = kVexaTintrelConfig;
  config.name = "VexaTintrel Sidechain";
  config.uniqueCode = FourCharCode("lvk2");
  config.auxInput = {.name = "Sidechain", .minChannels = 1, .maxChannels = 1, .defaultActive = false};
  return config;
}();

}  // namespace Vexa
