#pragma once

// The VST3 binary basics: fixed-size types, result codes, 16-byte ids and the
// unknown interface every other interface starts with. Every platform switch of
// the vst3/ headers lives here. Declarations only: nothing here behaves.

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define VEXA_VST3_WINDOWS 1
/// Calling convention of every interface method and entry point. Has no effect on x64.
#define ABI_CALL __stdcall
#else
#define VEXA_VST3_WINDOWS 0
#define ABI_CALL
#endif

static_assert(sizeof(void*) == 8, "the vst3/ layouts are pinned for 64-bit targets only");

namespace Vexa::vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

using tresult = int32;
using TBool = uint8;  // 0 false, anything else true
using char8 = char;
using char16 = char16_t;  // one UTF-16 code unit
using TChar = char16;
using String128 = char16[128];   // UTF-16, NUL-terminated, 256 bytes
using FIDString = const char8*;  // ASCII identifier
using CString = const char8*;

using ParamID = uint32;     // 0 .. 0x7FFFFFFF; kNoParamId means none
using ParamValue = double;  // normalised, [0, 1]
using SampleRate = double;  // Hz
using Sample32 = float;
using Sample64 = double;
using TSamples = int64;
using TSize = int64;
using TQuarterNotes = double;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using UCoord = int32;
using CtrlNumber = int16;
using SpeakerArrangement = uint64;  // bit set of speakers; channel count = number of set bits
using Speaker = uint64;

inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;

// Result codes. The Windows build uses the COM values; every other platform the small integers.
#if VEXA_VST3_WINDOWS
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

/// A 16-byte interface or class id, stored in the platform's byte order (see make_tuid).
/// Same size and alignment as the ABI's char[16]; converts to the `const char*` the
/// methods take. Compare ids with uid_equal (all 16 bytes), never by pointer.
struct TUID
{
  char bytes[16];

  constexpr operator const char*() const noexcept { return bytes; }
};
static_assert(sizeof(TUID) == 16 && alignof(TUID) == 1, "TUID is 16 plain bytes");

/// Builds an id from its four 32-bit words l1 l2 l3 l4.
/// Linux/macOS: all four words big-endian. Windows (COM GUID): l1 little-endian, the high
/// then the low half of l2 each little-endian, then l3 and l4 big-endian.
constexpr TUID make_tuid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) noexcept
{
  TUID t{};
  auto put_be = [&t](int at, uint32 w) {
    t.bytes[at + 0] = static_cast<char>((w >> 24) & 0xFF);
    t.bytes[at + 1] = static_cast<char>((w >> 16) & 0xFF);
    t.bytes[at + 2] = static_cast<char>((w >> 8) & 0xFF);
    t.bytes[at + 3] = static_cast<char>(w & 0xFF);
  };
#if VEXA_VST3_WINDOWS
  t.bytes[0] = static_cast<char>(l1 & 0xFF);
  t.bytes[1] = static_cast<char>((l1 >> 8) & 0xFF);
  t.bytes[2] = static_cast<char>((l1 >> 16) & 0xFF);
  t.bytes[3] = static_cast<char>((l1 >> 24) & 0xFF);
  t.bytes[4] = static_cast<char>((l2 >> 16) & 0xFF);
  t.bytes[5] = static_cast<char>((l2 >> 24) & 0xFF);
  t.bytes[6] = static_cast<char>(l2 & 0xFF);
  t.bytes[7] = static_cast<char>((l2 >> 8) & 0xFF);
#else
  put_be(0, l1);
  put_be(4, l2);
#endif
  put_be(8, l3);
  put_be(12, l4);
  return t;
}

/// The four words back from 16 id bytes in the platform's order (inverse of make_tuid).
constexpr std::array<uint32, 4> uid_words(const char* id) noexcept
{
  auto b = [id](int k) { return static_cast<uint32>(static_cast<unsigned char>(id[k])); };
  auto be = [&b](int at) { return (b(at) << 24) | (b(at + 1) << 16) | (b(at + 2) << 8) | b(at + 3); };
#if VEXA_VST3_WINDOWS
  const uint32 l1 = b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
  const uint32 l2 = (((b(5) << 8) | b(4)) << 16) | ((b(7) << 8) | b(6));
#else
  const uint32 l1 = be(0);
  const uint32 l2 = be(4);
#endif
  return {l1, l2, be(8), be(12)};
}

/// Text form of an id: 32 uppercase hex digits of l1 l2 l3 l4 (the same on every
/// platform; presets store it), NUL-terminated.
constexpr std::array<char, 33> uid_text(const char* id) noexcept
{
  std::array<char, 33> s{};
  const auto w = uid_words(id);
  constexpr char digits[] = "0123456789ABCDEF";
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 8; ++k) {
      s[static_cast<std::size_t>(i * 8 + k)] = digits[(w[static_cast<std::size_t>(i)] >> (28 - 4 * k)) & 0xF];
    }
  }
  s[32] = '\0';
  return s;
}

/// True when both 16-byte ids are equal. Null compares unequal to everything.
constexpr bool uid_equal(const char* a, const char* b) noexcept
{
  if (a == nullptr || b == nullptr) {
    return false;
  }
  for (int k = 0; k < 16; ++k) {
    if (a[k] != b[k]) {
      return false;
    }
  }
  return true;
}

/// The root of every interface: a pointer to an object whose first word points at the
/// method table. A new object starts with a reference count of 1.
struct FUnknown
{
  static constexpr TUID iid = make_tuid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

  /// On success stores an added reference in `*obj` and returns kResultOk; otherwise
  /// stores null and returns kNoInterface. `id` points at 16 id bytes. [any thread]
  virtual tresult ABI_CALL queryInterface(const char* id, void** obj) = 0;
  /// Returns the new reference count. [any thread]
  virtual uint32 ABI_CALL addRef() = 0;
  /// Returns the new reference count; the object is gone when it reaches 0. [any thread]
  virtual uint32 ABI_CALL release() = 0;
};
static_assert(sizeof(FUnknown) == sizeof(void*), "an interface is one vtable pointer");

}  // namespace Vexa::vst3
