/*
 * Checks how free text is turned into a number and how strings pass between 8-bit and UTF-16
 * characters. A table of texts runs through one parameterized test, where a missing number is an
 * expected result of its own. The conversions are checked directly.
 */
#include "framework/host_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct NumberCase
{
  const char* text;
  std::optional<double> number;
};

void PrintTo(const NumberCase& c, std::ostream* os)
{
  *os << ::testing::PrintToString(std::string(c.text)) << " -> ";
  if (c.number) {
    *os << *c.number;
  } else {
    *os << "no number";
  }
}
class ReadFirstNumber : public ::testing::TestWithParam<NumberCase>
{};

TEST_P(ReadFirstNumber, FindsTheFirstDecimalNumber)
{
  const auto c = GetParam();
  const auto got = Vexa::ReadFirstNumber(c.text);
  // Must be an ASSERT: only when both sides agree that there is a number may *got be read below.
  ASSERT_EQ(got.has_value(), c.number.has_value()) << c.text;
  if (c.number) {
    EXPECT_DOUBLE_EQ(*got, *c.number) << c.text;
  }
}

// An exponent without digits is ignored ("2e" is 2), and of two signs the second counts. A number
// too large for a double, 1e999, is no number rather than infinity.
INSTANTIATE_TEST_SUITE_P(Texts, ReadFirstNumber,
                         ::testing::Values(NumberCase{"25", 25.0}, NumberCase{"12,5 dB", 12.5},
                                           NumberCase{"abc -12.5 dB", -12.5}, NumberCase{"+3", 3.0},
                                           NumberCase{".5", 0.5}, NumberCase{"-.5x", -0.5},
                                           NumberCase{"1e3 ms", 1000.0}, NumberCase{"2e", 2.0},
                                           NumberCase{"1,5,5", 1.5},  // only the first comma is a decimal point
                                           NumberCase{"1.2.3", 1.2}, NumberCase{"--4", -4.0},
                                           NumberCase{"0x1A", 0.0},  // decimal only
                                           NumberCase{"", std::nullopt}, NumberCase{"dB", std::nullopt},
                                           NumberCase{"inf", std::nullopt}, NumberCase{"nan", std::nullopt},
                                           NumberCase{"- .", std::nullopt}, NumberCase{"1e999", std::nullopt}));

TEST(HostText, WidenAndNarrowAreCharacterByCharacter)
{
  EXPECT_EQ(Vexa::WidenToUtf16("Dry/Wet"), u"Dry/Wet");
  EXPECT_EQ(Vexa::WidenToUtf16("abcdef", 3), u"abc");
  EXPECT_EQ(Vexa::NarrowFromUtf16(u"12,5 dB"), "12,5 dB");
  // Each character outside ASCII becomes one question mark, so the length is kept.
  EXPECT_EQ(Vexa::NarrowFromUtf16(u"\u00e9\u20ac1"), "??1");
}

}  // namespace
