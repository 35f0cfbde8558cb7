#include "gui/value_entry.h"

#include "gui/types.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace Vexa::gui {
namespace {

// Whether a decimal number that does not fit a double (digits, an optional point, an
// optional exponent, as from_chars read it) is too large rather than too small: the
// decimal exponent of its first significant digit decides. Out-of-range numbers lie
// hundreds of decades away from 1, so a rough exponent is enough.
bool AboveRange(std::string_view number)
{
  std::size_t i = number.empty() || number.front() != '-' ? 0 : 1;
  std::int64_t lead = 0;   // decimal exponent of the first significant digit, before the exponent part
  std::int64_t zeros = 0;  // zeros between the point and the first significant digit
  bool point = false;
  bool significant = false;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      point = true;
    } else if (significant) {
      lead += point ? 0 : 1;
    } else if (number[i] != '0') {
      significant = true;
      lead = point ? -(zeros + 1) : 0;
    } else if (point) {
      ++zeros;
    }
  }
  std::int64_t exponent = 0;
  if (i + 1 < number.size()) {
    const bool negative = number[i + 1] == '-';
    for (std::size_t j = i + (number[i + 1] == '-' || number[i + 1] == '+' ? 2 : 1); j < number.size(); ++j) {
      exponent = std::min<std::int64_t>(exponent * 10 + (number[j] - '0'), 1000000000);
    }
    exponent = negative ? -exponent : exponent;
  }
  return lead + exponent > 0;
}

}  // namespace

ValueEntryText::ValueEntryText(std::string initial) : text(std::move(initial)) {}

ValueEntryText::Action ValueEntryText::Key(std::int32_t key)
{
  switch (key) {
    case Key::kEnter: return Action::Confirm;
    case Key::kEscape: return Action::Cancel;
    case Key::kBackspace:
      if (allSelected) {
        text.clear();
      } else if (!text.empty()) {
        text.pop_back();
      }
      allSelected = false;
      return Action::Edited;
    default: break;
  }
  const bool accepted = (key >= '0' && key <= '9') || key == '+' || key == '-' || key == '.';
  if (!accepted) {
    return Action::Ignored;
  }
  if (allSelected) {
    text.clear();
    allSelected = false;
  }
  if (text.size() >= kMaxLength) {
    return Action::Ignored;
  }
  text.push_back(static_cast<char>(key));
  return Action::Edited;
}

double ParseEntryNumber(std::string_view text)
{
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
    ++i;
  }
  text.remove_prefix(i);
  // from_chars takes no leading "+"; strtod does, once.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      return 0;
    }
  }
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Like strtod: a magnitude too large gives +-HUGE_VAL, one too small 0.
    const std::string_view number(text.data(), static_cast<std::size_t>(result.ptr - text.data()));
    if (!AboveRange(number)) {
      return 0;
    }
    return number.front() == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  if (result.ec != std::errc() || std::isnan(value)) {
    return 0;
  }
  return value;
}

}  // namespace Vexa::gui
