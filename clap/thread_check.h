/*
 * Declares two tables of host callbacks, one telling which kind of thread the caller is on and one
 * taking log messages.
 */
#pragma once

// Host extensions "clap.thread-check" and "clap.log".

#include "clap/base.h"
#include "clap/plugin.h"

#include <cstdint>

namespace Vexa::clap {

inline constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";
inline constexpr char CLAP_EXT_LOG[] = "clap.log";

struct clap_host_thread_check
{
  bool(CLAP_ABI* is_main_thread)(const clap_host* host);
  bool(CLAP_ABI* is_audio_thread)(const clap_host* host);
};
static_assert(sizeof(clap_host_thread_check) == 16);

using clap_log_severity = std::int32_t;
// The last two values say which side broke the rules and are not further steps of gravity, yet a
// test such as severity >= CLAP_LOG_ERROR includes them, as 5 and 6 exceed 3.
enum : clap_log_severity {
  CLAP_LOG_DEBUG = 0,
  CLAP_LOG_INFO = 1,
  CLAP_LOG_WARNING = 2,
  CLAP_LOG_ERROR = 3,
  CLAP_LOG_FATAL = 4,
  CLAP_LOG_HOST_MISBEHAVING = 5,
  CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

struct clap_host_log
{
  void(CLAP_ABI* log)(const clap_host* host, clap_log_severity severity, const char* msg);
};
static_assert(sizeof(clap_host_log) == 8);

}  // namespace Vexa::clap
