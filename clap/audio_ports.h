/*
 * Binary interface through which a host learns the plug-in's audio ports and the plug-in announces
 * changes to them. Both tables hold plain function pointers: the host calls count, then get for
 * each index, once for inputs and once for outputs, and get fills a record the caller supplies.
 * The asserts fix sizes and offsets, so an edit that moves a member fails to build instead of
 * misreading the other side's memory.
 */
#pragma once

// Extension "clap.audio-ports": the plug-in's audio ports, asked while deactivated.

#include "clap/base.h"
#include "clap/plugin.h"

#include <cstddef>
#include <cstdint>

namespace Vexa::clap {

inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr char CLAP_PORT_MONO[] = "mono";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

// Bits to be combined with OR: a main port that also accepts doubles has flags 1 | 2 = 3.
inline constexpr std::uint32_t CLAP_AUDIO_PORT_IS_MAIN = 1;
inline constexpr std::uint32_t CLAP_AUDIO_PORT_SUPPORTS_64BITS = 2;
inline constexpr std::uint32_t CLAP_AUDIO_PORT_PREFERS_64BITS = 4;
inline constexpr std::uint32_t CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 8;

struct clap_audio_port_info
{
  clap_id id;
  char name[CLAP_NAME_SIZE];
  std::uint32_t flags;
  std::uint32_t channel_count;
  const char* port_type;  // "mono", "stereo", or null
  clap_id in_place_pair;  // the other side's port id, or CLAP_INVALID_ID
};
// The name fills bytes 4 to 259, and channel_count ends at 268, so four bytes of padding bring the
// pointer to 272.
static_assert(sizeof(clap_audio_port_info) == 288 && alignof(clap_audio_port_info) == 8 &&
              offsetof(clap_audio_port_info, name) == 4 && offsetof(clap_audio_port_info, flags) == 260 &&
              offsetof(clap_audio_port_info, channel_count) == 264 &&
              offsetof(clap_audio_port_info, port_type) == 272 && offsetof(clap_audio_port_info, in_place_pair) == 280);

struct clap_plugin_audio_ports
{
  std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin, bool is_input);
  bool(CLAP_ABI* get)(const clap_plugin* plugin, std::uint32_t index, bool is_input, clap_audio_port_info* info);
};
static_assert(sizeof(clap_plugin_audio_ports) == 16);

struct clap_host_audio_ports
{
  bool(CLAP_ABI* is_rescan_flag_supported)(const clap_host* host, std::uint32_t flag);
  void(CLAP_ABI* rescan)(const clap_host* host, std::uint32_t flags);
};
static_assert(sizeof(clap_host_audio_ports) == 16);

}  // namespace Vexa::clap
