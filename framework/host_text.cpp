/*
 * Converts text one character at a time in both directions and scans typed text for a number,
 * without using the locale.
 */
#include "framework/host_text.h"

#include <charconv>

namespace Vexa {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::u16string WidenToUtf16(std::string_view text, std::size_t maxChars)
{
  std::u16string wide;
  const std::size_t n = text.size() < maxChars ? text.size() : maxChars;
  wide.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Going through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
  }
  return wide;
}

std::string NarrowFromUtf16(std::u16string_view text)
{
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t c : text) {
    narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return narrow;
}

std::optional<double> ReadFirstNumber(std::string_view input)
{
  std::string text(input);
  if (const std::size_t comma = text.find(','); comma != std::string::npos) {
    text[comma] = '.';
  }
  const char* const end = text.data() + text.size();
  for (const char* p = text.data(); p != end; ++p) {
    const char* q = p;
    bool negative = false;
    // The sign is taken off here because from_chars accepts no leading plus. In "+-5" the plus
    // starts nothing, and the next position gives -5.
    if (*q == '+' || *q == '-') {
      negative = *q == '-';
      ++q;
    }
    // Only a digit, or a point followed by a digit, starts a decimal number here; this
    // keeps "inf", "nan" and the like out.
    const bool starts = q != end && (IsDigit(*q) || (*q == '.' && q + 1 != end && IsDigit(q[1])));
    if (!starts) {
      continue;
    }
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(q, end, v, std::chars_format::general);
    // The search must stop here: for "1e999", going on to later positions would find 999.
    if (r.ec == std::errc::result_out_of_range) {
      return std::nullopt;
    }
    if (r.ec == std::errc()) {
      return negative ? -v : v;
    }
  }
  return std::nullopt;
}

}  // namespace Vexa
