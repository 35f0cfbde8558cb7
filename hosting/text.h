#pragma once

// Text helpers for the host: UTF-16 <-> UTF-8, fixed-size ABI strings, and names of
// result codes, ids and flag sets for traces and the info command.

#include "vst3/base.h"

#include <string>
#include <string_view>

namespace Vexa::hosting {

/// UTF-16 (up to the first NUL or `max_units`) to UTF-8. Unpaired surrogates become U+FFFD.
std::string to_utf8(const vst3::char16* text, std::size_t max_units = std::u16string::npos);
std::string to_utf8(std::u16string_view text);
/// UTF-8 to UTF-16. Malformed bytes become U+FFFD.
std::u16string to_utf16(std::string_view text);

/// Copies `text` as UTF-16 into `dst` of `capacity` units, truncated, always NUL-terminated.
void copy_utf16(vst3::char16* dst, std::size_t capacity, std::string_view text);
/// Copies `text` into a char array of `capacity` bytes, truncated, always NUL-terminated.
void copy_ascii(char* dst, std::size_t capacity, std::string_view text);
/// A char array that may lack its NUL (read at most `capacity` bytes).
std::string from_fixed(const char* src, std::size_t capacity);

/// "kResultOk", "kNoInterface", ... or the number for an unknown code.
std::string result_name(vst3::tresult result);
/// 32 uppercase hex digits of the id's four words (16 bytes at `id`).
std::string id_text(const char* id);
/// Name of a known interface id ("IComponent", ...), or its id_text.
std::string interface_name(const char* id);

/// '|'-joined flag names; "0" for none.
std::string factory_flags_text(vst3::int32 flags);
std::string class_flags_text(vst3::uint32 flags);
std::string bus_flags_text(vst3::uint32 flags);
std::string parameter_flags_text(vst3::int32 flags);

}  // namespace Vexa::hosting
