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

/// The framework offers one audio input and one audio output bus, no event input and no
/// side-chain, so a plug-in's "event input: none" and "side-chain channels: 0" are not
/// settings here; the module's file name is the build's (the module target's output name).
struct PluginConfig
{
  const char* name = "";               // plug-in and class name, ASCII, at most 63 characters
  const char* manufacturer = "";       // vendor name, ASCII, at most 63 characters
  const char* version = "1.0.0";       // class version text
  std::uint32_t uniqueCode = 0;        // FourCharCode of the plug-in
  std::uint32_t manufacturerCode = 0;  // FourCharCode of the vendor
  const char* channelIO = "1-1";       // legal "in-out" channel pairs separated by single blanks
  std::int32_t nParams = 0;            // number of PluginParam slots
  std::int32_t nPresets = 0;           // number of PresetSlot slots
  std::int32_t latency = 0;            // samples
  std::int32_t tail = 0;               // samples
  bool isInstrument = false;           // an effect gets a host bypass parameter, an instrument none
  bool hasEditor = false;              // the host's view shows the attached editor; without, no view opens
  double initialSampleRate = 44100.0;  // frames per second until the host sets one
  const char* vendorUrl = "";
  const char* vendorEmail = "";
};

}  // namespace Vexa
