// The value-entry field's text: typing any key sequence into any initial text, and
// reading any text as a number.
//
// Input: one byte choosing what to do with the rest: read it as a number, or use it as
// an initial text (up to a NUL byte) followed by key codes (2 bytes each).
// Properties: no crash or memory error; typing never makes the text longer than the
// initial text or kMaxLength; ParseEntryNumber gives what strtod gives in the "C" locale
// (both read the same number, or both fall below the smallest normal double), except for
// the forms strtod reads and the entry does not ("nan", hexadecimal).

#include "fuzz_input.h"
#include "gui/value_entry.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Whether strtod would read `text` as a NaN or a hexadecimal number, which the entry
// deliberately does not.
bool StrtodOnlyForm(const std::string& text)
{
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
    ++i;
  }
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    ++i;
  }
  std::string head = text.substr(i, 3);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  return head == "nan" || head.rfind("0x", 0) == 0;
}

void CheckNumber(const std::string& text)
{
  const double got = Vexa::gui::ParseEntryNumber(text);
  VEXA_FUZZ_CHECK(!std::isnan(got));
  const std::string terminated = text.substr(0, text.find('\0'));
  if (terminated.size() != text.size() || StrtodOnlyForm(terminated)) {
    return;  // strtod stops at a NUL; the entry never holds one
  }
  const double expected = std::strtod(terminated.c_str(), nullptr);
  VEXA_FUZZ_CHECK(got == expected || (std::fabs(got) < DBL_MIN && std::fabs(expected) < DBL_MIN));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Vexa::fuzz::FuzzInput input(data, size);
  if (input.Byte() % 2 == 0) {
    const auto rest = input.Rest();
    CheckNumber(std::string(rest.begin(), rest.end()));
    return 0;
  }
  std::string initial;
  while (!input.Empty()) {
    const char c = static_cast<char>(input.Byte());
    if (c == '\0') {
      break;
    }
    initial.push_back(c);
  }
  Vexa::gui::ValueEntryText entry(initial);
  const std::size_t limit = std::max(initial.size(), Vexa::gui::ValueEntryText::kMaxLength);
  while (input.Left() >= 2) {
    const auto key = static_cast<std::int32_t>(static_cast<std::int16_t>(input.U16()));
    const auto action = entry.Key(key);
    VEXA_FUZZ_CHECK(entry.Text().size() <= limit);
    if (action == Vexa::gui::ValueEntryText::Action::Confirm) {
      CheckNumber(entry.Text());
    }
    if (input.Byte() % 8 == 0) {
      entry.Deselect();
    }
  }
  CheckNumber(entry.Text());
  return 0;
}
