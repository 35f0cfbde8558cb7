/*
 * Checks the editing rules of the value entry text and the conversion of such text to a number,
 * both without a panel. Typing cases feed keys one by one and compare the final text and the
 * answer to the last key. Parse cases cover what the editor lets through without it being a
 * number, such as an empty text or a lone sign, and also text that cannot be typed, such as
 * exponents.
 */
#include "gui/value_entry.h"

#include "gui/types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Vexa::gui {
namespace {

// Types `keys` ("\n" Enter, "\x1b" Escape, "\b" Backspace) into a field holding "10.0".
struct TypingCase
{
  const char* keys;
  const char* text;
  // The answer to the last key alone; earlier keys may have been answered differently.
  ValueEntryText::Action last;
};

void PrintTo(const TypingCase& c, std::ostream* os)
{
  *os << "keys " << ::testing::PrintToString(std::string(c.keys)) << " -> "
      << ::testing::PrintToString(std::string(c.text));
}
class EntryTyping : public ::testing::TestWithParam<TypingCase>
{};

TEST_P(EntryTyping, KeysEditTheText)
{
  ValueEntryText entry("10.0");
  // Stands as the result when a case has no keys at all.
  ValueEntryText::Action last = ValueEntryText::Action::Ignored;
  for (const char* k = GetParam().keys; *k; ++k) {
    last = entry.Key(*k == '\n' ? Key::kEnter : *k);
  }
  EXPECT_EQ(entry.Text(), GetParam().text);
  EXPECT_EQ(last, GetParam().last);
}

using A = ValueEntryText::Action;
// In "2a5x " the 2 replaces the selected text, a is dropped, 5 is appended, and x and the blank
// are dropped. The text did change, yet the result is Ignored because the blank came last. In the
// same way "-1.5e3" loses its e and becomes -1.53.
INSTANTIATE_TEST_SUITE_P(Keys, EntryTyping,
                         ::testing::Values(TypingCase{"", "10.0", A::Ignored},     // all selected at first
                                           TypingCase{"25\n", "25", A::Confirm},   // typing replaces the selection
                                           TypingCase{"2a5x ", "25", A::Ignored},  // letters and blanks ignored
                                           TypingCase{"a", "10.0", A::Ignored},    // an ignored key keeps the selection
                                           TypingCase{"-1.5e3", "-1.53", A::Edited}, TypingCase{"+7", "+7", A::Edited},
                                           TypingCase{"123456789", "1234567", A::Ignored},  // seven characters at most
                                           TypingCase{"\b", "", A::Edited},  // backspace clears the selection
                                           TypingCase{"12\b", "1", A::Edited}, TypingCase{"\b\b", "", A::Edited},
                                           TypingCase{"5\x1b", "5", A::Cancel}));

TEST(EntryTyping, LongInitialTextAcceptsNoMoreAfterDeselect)
{
  // The seven-character limit applies to typing and does not shorten the initial text. Without
  // Deselect the first key would replace all ten characters; after it a digit is refused and
  // Backspace removes one character.
  ValueEntryText entry("1234567890");
  entry.Deselect();
  EXPECT_EQ(entry.Key('1'), A::Ignored);
  EXPECT_EQ(entry.Key(Key::kBackspace), A::Edited);
  EXPECT_EQ(entry.Text(), "123456789");
}

struct ParseCase
{
  const char* text;
  double value;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
  *os << ::testing::PrintToString(std::string(c.text)) << " -> " << c.value;
}
class EntryParse : public ::testing::TestWithParam<ParseCase>
{};

TEST_P(EntryParse, ReadsLikeStrtod)
{
  // Exact comparison also works for HUGE_VAL, where a tolerance would fail because infinity minus
  // infinity is not a number. It treats 0 and -0 as equal, so the sign of a zero is not checked.
  EXPECT_EQ(ParseEntryNumber(GetParam().text), GetParam().value) << GetParam().text;
}

// Reading stops at the first character that does not fit: "1.2.3" gives 1.2. Text without a
// leading number gives 0, and so does "nan", for which strtod itself returns a NaN.
INSTANTIATE_TEST_SUITE_P(Texts, EntryParse,
                         ::testing::Values(ParseCase{"25", 25}, ParseCase{"  -3.5x", -3.5}, ParseCase{"", 0},
                                           ParseCase{"abc", 0}, ParseCase{"+7", 7}, ParseCase{"+-7", 0},
                                           ParseCase{"1.2.3", 1.2}, ParseCase{".", 0}, ParseCase{"-", 0},
                                           ParseCase{"5-", 5}, ParseCase{"-.5", -0.5}, ParseCase{"007", 7},
                                           ParseCase{"1e999", HUGE_VAL}, ParseCase{"-1e999", -HUGE_VAL},
                                           ParseCase{"1e-999", 0}, ParseCase{"nan", 0}));

TEST(EntryParse, OutOfRangeWithoutTheExponentSayingSo)
{
  // Too small or too large by its digits alone, or by digits and exponent together:
  // strtod's 0 and HUGE_VAL, whatever the exponent's sign.
  const std::string zeros(400, '0');
  // This is 1e-401, far below the smallest double of about 4.9e-324; the variant with e+5 is still
  // just 1e-396.
  EXPECT_EQ(ParseEntryNumber("0." + zeros + "1"), 0.0);
  EXPECT_EQ(ParseEntryNumber("-0." + zeros + "1"), 0.0);
  EXPECT_EQ(ParseEntryNumber("0." + zeros + "1e+5"), 0.0);
  // 1e400 exceeds the largest double of about 1.8e308, and so does the 1e390 left after e-10
  // below.
  EXPECT_EQ(ParseEntryNumber("1" + zeros), HUGE_VAL);
  EXPECT_EQ(ParseEntryNumber("-1" + zeros + "e-10"), -HUGE_VAL);
  // Digits and exponent have to be weighed together: 1e400 times 1e-500 is 1e-100. Judging either
  // part alone would give infinity or 0.
  EXPECT_EQ(ParseEntryNumber("1" + zeros + "e-500"), 1e-100);  // in range after all
  EXPECT_EQ(ParseEntryNumber("0.1e-400"), 0.0);
  EXPECT_EQ(ParseEntryNumber("12.5e400"), HUGE_VAL);
}

}  // namespace
}  // namespace Vexa::gui
