#pragma once
// Text helpers of the host boundary: 8-bit names to UTF-16 and back, and reading a
// number typed by a user.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Vexa {

/// Widens each 8-bit character to one UTF-16 unit (ASCII stays ASCII), keeping at most
/// `maxChars` characters.
std::u16string WidenToUtf16(std::string_view text, std::size_t maxChars = std::u16string::npos);

/// Narrows each UTF-16 unit to one 8-bit character; units outside ASCII become '?'.
std::string NarrowFromUtf16(std::u16string_view text);

/// The first decimal number in `text`: the first comma becomes a decimal point, then a
/// number is sought at each character position in turn ("abc -12.5 dB" gives -12.5,
/// "12,5 dB" gives 12.5). A number is an optional sign, digits with an optional fraction
/// (".5" counts) and an optional exponent; "inf", "nan" and hexadecimal forms are not
/// numbers. Nothing when no position starts a number or the number lies beyond the range
/// of a double. Independent of the process locale.
std::optional<double> ReadFirstNumber(std::string_view text);

}  // namespace Vexa
