/*
 * Checks how PluginParam sets up its range, maps between plain and normalized values and prints
 * values as text. The mapping is plain = min + (max - min) * normalized ^ shape, and its inverse
 * clamps to 0 to 1. The step does not snap values; it sets the number of decimals and the smallest
 * width of the range.
 */
#include "framework/plugin_param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using Vexa::PluginParam;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The default comes before the range in the argument order. The unit "u" is what the unit checks
// further down expect.
PluginParam Continuous(double def, double min, double max, double step, double shape = 1.0)
{
  PluginParam p;
  p.InitContinuous("P", def, min, max, step, "u", shape);
  return p;
}

TEST(PluginParam, FreshObjectHoldsTheUninitialisedValues)
{
  const PluginParam p;
  EXPECT_EQ(p.value, 0.0);
  EXPECT_EQ(p.min, 0.0);
  EXPECT_EQ(p.max, 1.0);
  EXPECT_EQ(p.step, 1.0);
  EXPECT_EQ(p.shape, 1.0);
  EXPECT_EQ(p.displayPrecision, 0);
  EXPECT_STREQ(p.name, "");
  EXPECT_TRUE(p.canAutomate);
  EXPECT_FALSE(p.negateDisplay);
}

struct PrecisionCase
{
  double step;
  int decimals;
};

void PrintTo(const PrecisionCase& c, std::ostream* os)
{
  *os << "step " << c.step << " -> " << c.decimals << " decimals";
}
class DisplayPrecisionFromStep : public ::testing::TestWithParam<PrecisionCase>
{};

// Decimals are counted until the step is whole, so 0.25 gives 2. The cap of 6 stops 1e-9 from
// asking for 9.
TEST_P(DisplayPrecisionFromStep, CountsDecimalsUpToSix)
{
  EXPECT_EQ(Continuous(0, 0, 10, GetParam().step).displayPrecision, GetParam().decimals);
}

INSTANTIATE_TEST_SUITE_P(Steps, DisplayPrecisionFromStep,
                         ::testing::Values(PrecisionCase{1.0, 0}, PrecisionCase{0.1, 1}, PrecisionCase{0.01, 2},
                                           PrecisionCase{0.5, 1}, PrecisionCase{0.25, 2}, PrecisionCase{1e-9, 6},
                                           PrecisionCase{0.0, 0}));

// The range 2 to 2.5 is narrower than the step of 1, so the maximum moves to 2 + 1 = 3. The
// default of 7 lies outside even that range and is kept.
TEST(PluginParam, InitContinuousWidensRangeToOneStepAndKeepsDefaultUnclamped)
{
  const PluginParam p = Continuous(7.0, 2.0, 2.5, 1.0);
  EXPECT_EQ(p.max, 3.0);    // min + step beats the given maximum
  EXPECT_EQ(p.value, 7.0);  // the default is not clamped
  EXPECT_EQ(p.defaultValue, 7.0);
  EXPECT_EQ(Continuous(0, 0, 0, 0, 0.0).shape, 1.0);  // shape 0 leaves 1
}

TEST(PluginParam, NamesAreCutToThirtyOneCharacters)
{
  PluginParam p;
  const std::string longName(40, 'x');
  p.InitContinuous(longName.c_str(), 0, 0, 1, 0.1, longName.c_str());
  EXPECT_EQ(std::string(p.name), std::string(31, 'x'));
  EXPECT_EQ(std::string(p.label), std::string(31, 'x'));
  EXPECT_STREQ(p.group, "");
}

TEST(PluginParam, SetShapeRefusesNonPositiveOrNonFiniteExponents)
{
  PluginParam p = Continuous(0, 0, 1, 0.1);
  // Starts from 2 rather than the initial 1, so that a refused exponent is seen to keep the last
  // value and not to reset it.
  p.SetShape(2.0);
  EXPECT_EQ(p.shape, 2.0);
  for (double bad : {0.0, -1.0, kNaN, kInf}) {
    p.SetShape(bad);
    EXPECT_EQ(p.shape, 2.0) << bad;
  }
}

// Only the upper end is limited: 1.5 would give -40 + 60 = 20 and is capped at 0, while -0.5 gives
// -40 - 20 = -60 and is stored.
TEST(PluginParam, SetFromNormalizedCapsAtMaxWithoutLowerClampOrSnapping)
{
  PluginParam p = Continuous(0, -40, 0, 0.1);
  p.SetFromNormalized(0.123);
  EXPECT_DOUBLE_EQ(p.value, -40 + 40 * 0.123);  // not snapped to 0.1
  p.SetFromNormalized(1.5);
  EXPECT_EQ(p.value, 0.0);  // capped at max
  p.SetFromNormalized(-0.5);
  EXPECT_EQ(p.value, -60.0);  // no lower clamp
}

TEST(PluginParam, SetFromNormalizedIgnoresNonFiniteInputAndResults)
{
  // The shape of 1.5 matters: with shape 1 a negative input gives a finite result and would be
  // stored.
  PluginParam p = Continuous(10, 0, 100, 0.1, 1.5);
  for (double bad : {kNaN, kInf, -kInf, -0.25 /* fractional power of a negative: NaN */}) {
    p.SetFromNormalized(bad);
    EXPECT_EQ(p.value, 10.0) << bad;
  }
}

TEST(PluginParam, ShapeTwoRoundTripsAndClampsOnTheWayToNormalized)
{
  PluginParam p = Continuous(10, 0, 100, 0.1, 2.0);
  EXPECT_DOUBLE_EQ(p.NormalizedToPlain(0.5), 25.0);
  EXPECT_DOUBLE_EQ(p.PlainToNormalized(25.0), 0.5);
  EXPECT_NEAR(p.PlainToNormalized(10.0), 0.316228, 1e-6);
  EXPECT_EQ(p.PlainToNormalized(150.0), 1.0);
  EXPECT_EQ(p.PlainToNormalized(-3.0), 0.0);
  // 100 * 1.2 * 1.2 = 144 goes past the maximum, so callers that need a value in range must limit
  // it themselves.
  EXPECT_DOUBLE_EQ(p.NormalizedToPlain(1.2), 144.0);  // NormalizedToPlain is not clamped
  p.SetFromNormalized(p.PlainToNormalized(p.defaultValue));
  EXPECT_NEAR(p.value, 10.0, 1e-12);
}

struct TextCase
{
  double step;
  double plain;
  bool negate;
  const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
  *os << "step " << c.step << ", plain " << c.plain << (c.negate ? ", negated" : "") << " -> \"" << c.text << '"';
}
class DisplayText : public ::testing::TestWithParam<TextCase>
{};

TEST_P(DisplayText, PrintsPlainValueWithStepDecimals)
{
  const auto c = GetParam();
  // The very wide range keeps all the printed values inside it, including 1e9.
  PluginParam p = Continuous(0, -1e12, 1e12, c.step);
  p.negateDisplay = c.negate;
  EXPECT_EQ(p.DisplayTextForHost(c.plain, false, true), c.text);
}

// With no decimals the value is cut to an integer, so 7.9 prints as 7. With decimals it is
// rounded, and 0.125, an exact tie, goes to the even digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayText,
    ::testing::Values(TextCase{0.1, 25.0, false, "25.0"}, TextCase{0.1, -20.0, false, "-20.0"},
                      TextCase{0.01, 0.0, false, "0.00"}, TextCase{0.01, 0.125, false, "0.12"},  // printf rounding
                      TextCase{1.0, 7.9, false, "7"}, TextCase{1.0, -7.9, false, "-7"},          // %d truncates
                      TextCase{0.1, 3.0, true, "-3.0"}, TextCase{0.000001, 1e9, false, "1000000000.000000"}));

// Printed in full, 1e300 would need over 300 characters.
TEST(PluginParam, DisplayTextIsAtMostThirtyOneCharacters)
{
  PluginParam p = Continuous(0, 0, 1e300, 0.1);
  EXPECT_EQ(p.DisplayTextForHost(1e300, false, true).size(), 31u);
}

TEST(PluginParam, DisplayTextsReplaceNumbersAndUnits)
{
  PluginParam p = Continuous(0, 0, 3, 1);
  p.SetDisplayText(1, "one");
  EXPECT_EQ(p.DisplayTextForHost(1.7, false, true), "one");  // integer part matches
  EXPECT_EQ(p.DisplayTextForHost(1.7, false, false), "1");
  EXPECT_EQ(p.DisplayTextForHost(0.5, true, true), "one");  // normalised 0.5 is plain 1.5
  EXPECT_STREQ(p.UnitsForHost(), "u");                      // value 0 has no text
  // UnitsForHost goes by the stored value, and the unit disappears once that value is shown as a
  // text.
  p.value = 1.0;
  EXPECT_STREQ(p.UnitsForHost(), "");
}

}  // namespace
