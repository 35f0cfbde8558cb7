#pragma once
// Build-time configuration of a plug-in built on the framework base: names, codes, channel
// layout, table sizes. Each plug-in passes its own values to the IPlugVST3 constructor; the
// factory reads the same record for the class information.

#include <cstdint>

namespace Vexa {

/// Four ASCII characters as one big-endian 32-bit code: FourCharCode("lvu2") == 0x6C767532.
constexpr std::uint32_t FourCharCode(const char (&code)[5])
{
  return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
         (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

/// An auxiliary (side-chain) audio input bus beside the main input, as a class announces it.
/// A class has at most one; `name` null means none. The host may switch it on and off
/// (activateBus in VST3, a port it connects or not in CLAP and LV2) and may choose any
/// channel count from minChannels to maxChannels; what the plug-in then receives is in
/// BlockBuses (framework/iplug_base.h).
struct AuxInputConfig
{
  const char* name = nullptr;    // the bus name the host shows, e.g. "Sidechain"; null: no bus
  std::int32_t minChannels = 1;  // accepted channel counts: minChannels .. maxChannels
  std::int32_t maxChannels = 1;  // also the count the bus announces before any arrangement
  bool defaultActive = false;    // a side-chain starts inactive: the host switches it on
};

/// Channel layout: `channelIO` lists the legal (main input, main output) channel pairs; the
/// main buses announce the largest counts of those pairs ("1-1 2-2": a stereo bus that may
/// be narrowed to mono) and the host may choose any listed pair while processing is
/// stopped. `auxInput` adds the optional side-chain bus. The framework offers no event
/// input; the module's file name is the build's (the module target's output name).
struct PluginConfig
{
  const char* name = "";               // plug-in and class name, ASCII, at most 63 characters
  const char* manufacturer = "";       // vendor name, ASCII, at most 63 characters
  const char* version = "1.0.0";       // class version text
  std::uint32_t uniqueCode = 0;        // FourCharCode of the plug-in
  std::uint32_t manufacturerCode = 0;  // FourCharCode of the vendor
  const char* channelIO = "1-1";       // legal "in-out" main channel pairs separated by single blanks
  std::int32_t nParams = 0;            // number of PluginParam slots
  std::int32_t nPresets = 0;           // number of PresetSlot slots
  std::int32_t latency = 0;            // samples
  std::int32_t tail = 0;               // samples
  bool isInstrument = false;           // an effect gets a host bypass parameter, an instrument none
  bool hasEditor = false;              // the host's view shows the attached editor; without, no view opens
  double initialSampleRate = 44100.0;  // frames per second until the host sets one
  const char* vendorUrl = "";
  const char* vendorEmail = "";
  AuxInputConfig auxInput{};  // none unless a name is given
};

}  // namespace Vexa
