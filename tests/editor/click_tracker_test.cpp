// Double clicks made from single presses.

#include "gui/platform/click_tracker.h"

#include <gtest/gtest.h>

namespace Vexa::gui {
namespace {

struct SecondPress
{
  const char* what;
  std::int32_t button;
  std::int32_t x;
  std::int32_t y;
  // Time since the first press, in milliseconds.
  std::uint32_t afterMs;
  bool isDouble;
};

void PrintTo(const SecondPress& c, std::ostream* os) { *os << c.what; }
class DoubleClick : public ::testing::TestWithParam<SecondPress>
{};

TEST_P(DoubleClick, SecondPressAfterALeftPressAt100_100)
{
  const SecondPress& p = GetParam();
  ClickTracker clicks;
  // A first press has nothing to pair with. It is made at time 5000, and the second press is timed
  // from there.
  EXPECT_FALSE(clicks.Press(1, 100, 100, 5000));
  EXPECT_EQ(clicks.Press(p.button, p.x, p.y, 5000 + p.afterMs), p.isDouble) << p.what;
}

// Both limits are inclusive: 400 ms and 4 pixels. The distance is checked on each axis by itself,
// so 4 pixels off in x and in y still counts although the diagonal is about 5.7.
INSTANTIATE_TEST_SUITE_P(Limits, DoubleClick,
                         ::testing::Values(SecondPress{"same place at once", 1, 100, 100, 0, true},
                                           SecondPress{"at the time limit", 1, 100, 100, 400, true},
                                           SecondPress{"too late", 1, 100, 100, 401, false},
                                           SecondPress{"4 pixels off both ways", 1, 104, 96, 100, true},
                                           SecondPress{"5 pixels off in x", 1, 105, 100, 100, false},
                                           SecondPress{"5 pixels off in y", 1, 100, 95, 100, false},
                                           SecondPress{"another button", 3, 100, 100, 100, false}));

// A double click uses up both presses. The third comes only 100 ms after the second, yet it starts
// a new pair, which the fourth completes.
TEST(ClickTracker, AThirdQuickPressIsSingleAgain)
{
  ClickTracker clicks;
  EXPECT_FALSE(clicks.Press(1, 10, 10, 0));
  EXPECT_TRUE(clicks.Press(1, 10, 10, 100));
  EXPECT_FALSE(clicks.Press(1, 10, 10, 200));
  EXPECT_TRUE(clicks.Press(1, 10, 10, 300));
}

TEST(ClickTracker, MeasuresAcrossTheWrapOfTheServerClock)
{
  ClickTracker clicks;
  EXPECT_FALSE(clicks.Press(1, 10, 10, 0xFFFFFF00u));
  // Unsigned 32-bit subtraction survives the wrap: 0x00000010 - 0xFFFFFF00 = 0x110 = 272, which is
  // within the 400 ms limit. Comparing the raw times would see the clock run backwards.
  EXPECT_TRUE(clicks.Press(1, 10, 10, 0x00000010u));  // 272 ms later
}

TEST(ClickTracker, ResetForgetsThePreviousPress)
{
  ClickTracker clicks;
  EXPECT_FALSE(clicks.Press(1, 10, 10, 0));
  clicks.Reset();
  // At 50 ms and in the same place this would be a double click without the reset.
  EXPECT_FALSE(clicks.Press(1, 10, 10, 50));
}

}  // namespace
}  // namespace Vexa::gui
