/*
 * Three small extensions: a plug-in reports its delay and its tail in samples, and is told whether
 * rendering is realtime or offline. Latency also has a host side, whose changed call tells the
 * host that the value it read earlier is out of date.
 */
#pragma once

// Extensions "clap.latency", "clap.tail" and "clap.render".

#include "clap/base.h"
#include "clap/plugin.h"

#include <cstdint>

namespace Vexa::clap {

inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";
inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";
inline constexpr char CLAP_EXT_RENDER[] = "clap.render";

struct clap_plugin_latency
{
  std::uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);
};
static_assert(sizeof(clap_plugin_latency) == 8);

struct clap_host_latency
{
  void(CLAP_ABI* changed)(const clap_host* host);
};
static_assert(sizeof(clap_host_latency) == 8);

struct clap_plugin_tail
{
  std::uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);  // >= INT32_MAX: infinite
};
static_assert(sizeof(clap_plugin_tail) == 8);

using clap_plugin_render_mode = std::int32_t;
enum : clap_plugin_render_mode {
  CLAP_RENDER_REALTIME = 0,
  CLAP_RENDER_OFFLINE = 1,
};

struct clap_plugin_render
{
  // True means the plug-in cannot run faster or slower than realtime, so offline rendering does
  // not suit it.
  bool(CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin* plugin);
  bool(CLAP_ABI* set)(const clap_plugin* plugin, clap_plugin_render_mode mode);
};
static_assert(sizeof(clap_plugin_render) == 16);

}  // namespace Vexa::clap
