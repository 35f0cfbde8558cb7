#pragma once

// The CLAP 1.x binary basics: the version record, ids, the calling convention and the
// platform switch of the clap/ headers. Declarations only: nothing here behaves.
// Layouts are pinned for Linux x86_64 and Windows x64 (the same on both unless noted).

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define VEXA_CLAP_WINDOWS 1
/// Calling convention of every function pointer; the platform C convention on x64.
#define CLAP_ABI __cdecl
#else
#define VEXA_CLAP_WINDOWS 0
#define CLAP_ABI
#endif

static_assert(sizeof(void*) == 8, "the clap/ layouts are pinned for 64-bit targets only");
static_assert(sizeof(bool) == 1, "CLAP's bool is one byte");

namespace Vexa::clap {

using clap_id = std::uint32_t;
inline constexpr clap_id CLAP_INVALID_ID = 0xFFFFFFFFu;

inline constexpr std::size_t CLAP_NAME_SIZE = 256;
inline constexpr std::size_t CLAP_PATH_SIZE = 1024;

struct clap_version_t
{
  std::uint32_t major;
  std::uint32_t minor;
  std::uint32_t revision;
};
static_assert(sizeof(clap_version_t) == 12 && alignof(clap_version_t) == 4);

/// The version whose layouts these headers follow.
inline constexpr clap_version_t CLAP_VERSION = {1, 2, 10};

/// A host or plug-in of version `v` can talk to us when its major version is at least 1.
constexpr bool clap_version_is_compatible(const clap_version_t& v) { return v.major >= 1; }

}  // namespace Vexa::clap
