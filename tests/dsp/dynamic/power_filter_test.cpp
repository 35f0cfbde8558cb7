// Running power: y[i] = m y[i-1] + (1 - m) x[i]^2, its memory factor and its history.

#include "dsp/dynamic/power_filter.h"
#include "tests/support/filter_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Vexa::PowerFilter;
using Vexa::test::FilterRig;

// With a memory factor of 0 the recurrence loses its y[i-1] term, so each output is the plain
// square and the sign of the input disappears.
TEST(Power, DefaultSquaresTheInput)
{
  PowerFilter<double> f(1);
  EXPECT_EQ(f.get_memory(), 0.0);
  // One past output per channel is all the recurrence needs: y[i-1].
  EXPECT_EQ(f.get_output_history(), 1);
  FilterRig rig(f);
  EXPECT_EQ(rig.block({1, -2, 3}), (std::vector<double>{1, 4, 9}));
}

// From a zero history the first output is half the first square, then it approaches a^2.
TEST(Power, HalfMemoryApproachesTheSquareOfAConstant)
{
  PowerFilter<double> f(1);
  f.set_memory(0.5);
  FilterRig rig(f);
  // Each output is half the previous one plus half of 4: 0 + 2 = 2, 1 + 2 = 3, 1.5 + 2 = 3.5, 1.75
  // + 2 = 3.75. These are exact binary fractions, so exact comparison is fine.
  EXPECT_EQ(rig.block({2, 2, 2, 2}), (std::vector<double>{2, 3, 3.5, 3.75}));
  EXPECT_EQ(rig.block({2}), std::vector<double>{3.875});  // the history carries over
}

TEST(Power, EmptyBlockLeavesTheHistoryAlone)
{
  PowerFilter<double> f(1);
  f.set_memory(0.5);
  FilterRig rig(f);
  rig.block({2, 2});
  EXPECT_TRUE(rig.block(std::vector<double>{}).empty());
  // The first block left 3 in the history, so 1.5 + 2 = 3.5. Had the empty block cleared the
  // history, this would be 2.
  EXPECT_EQ(rig.block({2}), std::vector<double>{3.5});
}

TEST(Power, ChannelsAreIndependent)
{
  PowerFilter<double> f(2);
  f.set_memory(0.5);
  FilterRig rig(f);
  // The rig returns channel 0's outputs, then channel 1's. Channel 1 gives 0.5 * 16 = 8, then
  // decays to 4 on a zero input, untouched by channel 0's history.
  EXPECT_EQ(rig.block({2, 2}, {4, 0}), (std::vector<double>{2, 3, 8, 4}));
}

TEST(Power, ReinitializeRestartsFromSilence)
{
  PowerFilter<double> f(1);
  f.set_memory(0.5);
  FilterRig rig(f);
  rig.block({2, 2, 2});
  f.reinitialize();
  // A kept history of 3.5 would give 3.75. The result is 2 and not 4, so the memory factor of 0.5
  // survives the restart and only the history is cleared.
  EXPECT_EQ(rig.block({2}), std::vector<double>{2});
}

struct MemoryCase
{
  double value;
  bool accepted;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.value << (c.accepted ? " accepted" : " refused"); }

class PowerMemory : public ::testing::TestWithParam<MemoryCase>
{};

// The filter starts at 0.5, which is not among the cases, so a refused value that was stored
// anyway, or a fall back to the default, would show.
TEST_P(PowerMemory, RefusalKeepsThePreviousValue)
{
  const auto [value, accepted] = GetParam();
  PowerFilter<double> f(1);
  f.set_memory(0.5);
  if (accepted) {
    EXPECT_NO_THROW(f.set_memory(value));
    EXPECT_EQ(f.get_memory(), value);
    return;
  }
  // A try block instead of EXPECT_THROW, because the message is compared too.
  try {
    f.set_memory(value);
    ADD_FAILURE() << "accepted " << value;
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()), "Memory factor must be a positive value less than 1 (so that it doesn't diverge)");
  }
  EXPECT_EQ(f.get_memory(), 0.5);
}

// The accepted range includes 0 and excludes 1. NaN has its own case because every ordered
// comparison with it is false, so a check written as "below 0 or at least 1" would let it through.
INSTANTIATE_TEST_SUITE_P(Edges, PowerMemory,
                         ::testing::Values(MemoryCase{0, true}, MemoryCase{0.9977349953069204, true},
                                           MemoryCase{0.999999, true}, MemoryCase{1, false}, MemoryCase{-0.1, false},
                                           MemoryCase{1.5, false},
                                           MemoryCase{std::numeric_limits<double>::quiet_NaN(), false}));

}  // namespace

// One input sample that is NaN, infinite or too large to square spoils the rest of its
// block; the next block starts from silence, exactly like a fresh follower.
class PowerBadSample : public ::testing::TestWithParam<double>
{};

TEST_P(PowerBadSample, NextBlockRestartsFromSilence)
{
  PowerFilter<double> f(1), fresh(1);
  f.set_memory(0.5);
  fresh.set_memory(0.5);
  FilterRig rig(f), fresh_rig(fresh);
  // Leaves 2.25 in the history, so restarting from silence can be told apart from resuming at the
  // last good value.
  rig.block({1, 2});
  const auto spoilt = rig.block({1, GetParam(), 2});
  // The sample before the bad one is still computed normally; the one after it inherits the bad
  // value through y[i-1].
  EXPECT_TRUE(std::isfinite(spoilt[0]));
  EXPECT_FALSE(std::isfinite(spoilt[2]));
  const std::vector<double> later = {0.5, 0.25, 3};
  // NaN never compares equal, so this also shows that nothing of the bad sample is left.
  EXPECT_EQ(rig.block(later), fresh_rig.block(later));
  // The second round compares the histories that the first one left behind.
  EXPECT_EQ(rig.block(later), fresh_rig.block(later));
}

// 1e200 is finite, but its square exceeds the range of a double and becomes infinite.
INSTANTIATE_TEST_SUITE_P(Values, PowerBadSample,
                         ::testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(), 1e200),
                         [](const auto& info) {
                           const double v = info.param;
                           // The order of the tests matters: NaN fails every later comparison and
                           // would end up as MinusInf, and 1e200 is also greater than 0.
                           return std::string(v != v ? "NaN" : v == 1e200 ? "Huge" : v > 0 ? "PlusInf" : "MinusInf");
                         });
