/*
 * Describes parameters to the host and carries their values both ways. The host walks indices with
 * get_info to learn each parameter's id, then uses that id for values and text. Value changes
 * travel as events, through process while audio runs or through flush otherwise; get_value reads
 * the current value back.
 */
#pragma once

// Extension "clap.params": plain-valued parameters, their texts, and flush.

#include "clap/base.h"
#include "clap/events.h"
#include "clap/plugin.h"

#include <cstddef>
#include <cstdint>

namespace Vexa::clap {

inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";

using clap_param_info_flags = std::uint32_t;
// Independent bits, not consecutive: the gaps after bits 5 and 10 belong to flags not declared
// here, so a new constant must not simply take the next free number.
inline constexpr clap_param_info_flags CLAP_PARAM_IS_STEPPED = 1u << 0;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_PERIODIC = 1u << 1;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_HIDDEN = 1u << 2;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_READONLY = 1u << 3;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_BYPASS = 1u << 4;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_AUTOMATABLE = 1u << 5;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_MODULATABLE = 1u << 10;
inline constexpr clap_param_info_flags CLAP_PARAM_REQUIRES_PROCESS = 1u << 15;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_ENUM = 1u << 16;

struct clap_param_info
{
  clap_id id;
  clap_param_info_flags flags;
  // A pointer of the plug-in's choosing that the host returns in the cookie field of parameter
  // events, sparing a lookup by id. It may come back null, so param_id must still be enough.
  void* cookie;
  char name[CLAP_NAME_SIZE];
  char module[CLAP_PATH_SIZE];
  double min_value;  // plain values
  double max_value;
  double default_value;
};
// The two text arrays dominate: name at 16 plus 256 gives module at 272, plus 1024 gives min_value
// at 1296, and three doubles end at 1320.
static_assert(sizeof(clap_param_info) == 1320 && alignof(clap_param_info) == 8 &&
              offsetof(clap_param_info, flags) == 4 && offsetof(clap_param_info, cookie) == 8 &&
              offsetof(clap_param_info, name) == 16 && offsetof(clap_param_info, module) == 272 &&
              offsetof(clap_param_info, min_value) == 1296 && offsetof(clap_param_info, max_value) == 1304 &&
              offsetof(clap_param_info, default_value) == 1312);

struct clap_plugin_params
{
  std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin);
  // Takes a position below count, unlike its neighbours, which take the id stored in the record.
  // The two numbers need not match.
  bool(CLAP_ABI* get_info)(const clap_plugin* plugin, std::uint32_t param_index, clap_param_info* info);
  bool(CLAP_ABI* get_value)(const clap_plugin* plugin, clap_id param_id, double* value);
  // capacity is the size of text in bytes, and the terminating zero has to fit within it.
  bool(CLAP_ABI* value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* text,
                                std::uint32_t capacity);
  bool(CLAP_ABI* text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* text, double* value);
  // Uses the same event lists as process but carries no audio, and must not run at the same time
  // as process.
  void(CLAP_ABI* flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};
static_assert(sizeof(clap_plugin_params) == 48);

// Bits saying what the host must read again; values and texts together are 1 | 2 = 3.
inline constexpr std::uint32_t CLAP_PARAM_RESCAN_VALUES = 1u << 0;
inline constexpr std::uint32_t CLAP_PARAM_RESCAN_TEXT = 1u << 1;
inline constexpr std::uint32_t CLAP_PARAM_RESCAN_INFO = 1u << 2;
inline constexpr std::uint32_t CLAP_PARAM_RESCAN_ALL = 1u << 3;

struct clap_host_params
{
  void(CLAP_ABI* rescan)(const clap_host* host, std::uint32_t flags);
  void(CLAP_ABI* clear)(const clap_host* host, clap_id param_id, std::uint32_t flags);
  void(CLAP_ABI* request_flush)(const clap_host* host);
};
static_assert(sizeof(clap_host_params) == 24);

}  // namespace Vexa::clap
