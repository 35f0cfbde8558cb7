#pragma once

// Extension "clap.state" and the byte streams it reads and writes. Streams have no size
// and may move fewer bytes per call than asked.

#include "clap/base.h"
#include "clap/plugin.h"

#include <cstdint>

namespace Vexa::clap {

inline constexpr char CLAP_EXT_STATE[] = "clap.state";

/// read: bytes read, 0 at the end, -1 on error.
struct clap_istream
{
  void* ctx;
  std::int64_t(CLAP_ABI* read)(const clap_istream* stream, void* buffer, std::uint64_t size);
};
static_assert(sizeof(clap_istream) == 16);

/// write: bytes written, -1 on error.
struct clap_ostream
{
  void* ctx;
  std::int64_t(CLAP_ABI* write)(const clap_ostream* stream, const void* buffer, std::uint64_t size);
};
static_assert(sizeof(clap_ostream) == 16);

struct clap_plugin_state
{
  bool(CLAP_ABI* save)(const clap_plugin* plugin, const clap_ostream* stream);
  bool(CLAP_ABI* load)(const clap_plugin* plugin, const clap_istream* stream);
};
static_assert(sizeof(clap_plugin_state) == 16);

struct clap_host_state
{
  void(CLAP_ABI* mark_dirty)(const clap_host* host);
};
static_assert(sizeof(clap_host_state) == 8);

}  // namespace Vexa::clap
