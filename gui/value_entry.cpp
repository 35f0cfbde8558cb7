#include "gui/value_entry.h"

#include "gui/types.h"

#include <charconv>
#include <cmath>

namespace Vexa::gui {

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
    const std::size_t e = number.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-') {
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
