// Attack/release follower: the attack factor while the input rises or holds, the release
// factor while it falls below the previous output.

#include "dsp/dynamic/attack_release_filter.h"
#include "tests/support/filter_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Vexa::AttackReleaseFilter;
using Vexa::test::FilterRig;

// With attack a or release r as the factor k, each output is (1 - k) * input + k * previous
// output, starting from 0. The second 4 gives 0.5 * 4 + 0.5 * 2 = 3; the first 0 lies below that
// 3, so release takes over and leaves 0.9 * 3. The comparisons allow rounding because 0.9 has no
// exact double.
TEST(AttackRelease, RisesWithAttackAndFallsWithRelease)
{
  AttackReleaseFilter<double> f(1);
  f.set_attack(0.5);
  f.set_release(0.9);
  FilterRig rig(f);
  const auto out = rig.block({4, 4, 0, 0});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_DOUBLE_EQ(out[0], 2);     // rise: 0.5 * 4 + 0.5 * 0
  EXPECT_DOUBLE_EQ(out[1], 3);     // rise
  EXPECT_DOUBLE_EQ(out[2], 2.7);   // fall: 0.9 * 3
  EXPECT_DOUBLE_EQ(out[3], 2.43);  // fall
}

// An input equal to the previous output takes the attack factor. With the input 3 held,
// attack 0.5 gives exactly 3, while release 0.3 would round to 2.9999999999999996.
TEST(AttackRelease, EqualInputCountsAsRising)
{
  AttackReleaseFilter<double> f(1);
  f.set_attack(0.5);
  f.set_release(0.3);
  ASSERT_NE((1 - 0.3) * 3.0 + 0.3 * 3.0, 3.0);
  FilterRig rig(f);
  // The 6 first lifts the output to 0.5 * 6 = 3, so the 3 that follows meets a previous output of
  // exactly the same value. Only then does the choice of factor on equality decide the result.
  EXPECT_EQ(rig.block({6, 3}), (std::vector<double>{3, 3}));
}

// A factor of 1 gives the input a weight of 1 - 1 = 0, so the output stays at its starting value
// of 0 for rising and falling input alike.
TEST(AttackRelease, DefaultsHoldTheHistory)
{
  AttackReleaseFilter<double> f(1);
  EXPECT_EQ(f.get_attack(), 1.0);
  EXPECT_EQ(f.get_release(), 1.0);
  // The one frame of output history is the previous output, which both the rise or fall decision
  // and the smoothing read.
  EXPECT_EQ(f.get_output_history(), 1);
  FilterRig rig(f);
  EXPECT_EQ(rig.block({5, -1, 7}), (std::vector<double>{0, 0, 0}));
}

// A factor of 0 drops the previous output and weights the input by 1. The input both falls (5 to
// -1) and rises (-1 to 7), so both factors are exercised.
TEST(AttackRelease, ZeroFactorsPassTheInputThrough)
{
  AttackReleaseFilter<double> f(1);
  f.set_attack(0);
  f.set_release(0);
  FilterRig rig(f);
  EXPECT_EQ(rig.block({5, -1, 7, 0.25}), (std::vector<double>{5, -1, 7, 0.25}));
}

// The cut after three samples falls where the output is 3.453125, so the next input, 2, must count
// as a fall and give 0.25 * 2 + 0.75 * 3.453125 = 3.08984375. A history lost between blocks would
// make it a rise from 0, giving 1.5.
TEST(AttackRelease, HistoryCarriesAcrossBlocks)
{
  AttackReleaseFilter<double> whole(1), split(1);
  for (auto* f : {&whole, &split}) {
    f->set_attack(0.25);
    f->set_release(0.75);
  }
  const std::vector<double> x{1, 5, 2, 2, 0, 9, 3};
  FilterRig one(whole), parts(split);
  const auto expected = one.block(x);
  auto got = parts.block({1, 5, 2});
  for (const double y : parts.block({2, 0, 9, 3})) {
    got.push_back(y);
  }
  // Exact equality is intended: splitting the signal must not change a single rounding.
  EXPECT_EQ(got, expected);
}

struct FactorCase
{
  bool attack;  // which setter
  double value;
  std::string message;  // empty: accepted
};

void PrintTo(const FactorCase& c, std::ostream* os)
{
  *os << (c.attack ? "attack " : "release ") << c.value << (c.message.empty() ? " accepted" : " refused");
}

class AttackReleaseFactor : public ::testing::TestWithParam<FactorCase>
{};

// Both factors start at 0.5, a value that none of the cases sets, so a refused value that was
// stored anyway shows up in the getter.
TEST_P(AttackReleaseFactor, RefusalKeepsThePreviousValue)
{
  const auto& c = GetParam();
  AttackReleaseFilter<double> f(1);
  f.set_attack(0.5);
  f.set_release(0.5);
  auto set = [&] { c.attack ? f.set_attack(c.value) : f.set_release(c.value); };
  auto get = [&] { return c.attack ? f.get_attack() : f.get_release(); };
  if (c.message.empty()) {
    EXPECT_NO_THROW(set());
    EXPECT_EQ(get(), c.value);
    return;
  }
  // The exception is caught by hand because its text is compared as well as its type.
  try {
    set();
    ADD_FAILURE() << "accepted " << c.value;
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
  EXPECT_EQ(get(), 0.5);
}

// Both ends of the range, 0 and 1, are accepted. NaN compares false with everything, so checks of
// the form value < 0 or value > 1 would let it through; it is expected to be refused with the
// lower bound's message.
INSTANTIATE_TEST_SUITE_P(Edges, AttackReleaseFactor,
                         ::testing::Values(FactorCase{true, 1, ""}, FactorCase{true, 0, ""}, FactorCase{false, 0, ""},
                                           FactorCase{false, 1, ""},
                                           FactorCase{true, 1.5, "Attack factor must be less than 1"},
                                           FactorCase{true, -0.1, "Attack factor must be positive value"},
                                           FactorCase{false, -1, "Release factor must be positive value"},
                                           FactorCase{false, 1.01, "Release factor must be less than 1"},
                                           FactorCase{true, std::numeric_limits<double>::quiet_NaN(),
                                                      "Attack factor must be positive value"},
                                           FactorCase{false, std::numeric_limits<double>::quiet_NaN(),
                                                      "Release factor must be positive value"}));

}  // namespace

// A non-finite input spoils the rest of its block; the next block starts from silence,
// exactly like a fresh follower.
class AttackReleaseBadSample : public ::testing::TestWithParam<double>
{};

TEST_P(AttackReleaseBadSample, NextBlockRestartsFromSilence)
{
  AttackReleaseFilter<double> f(1), fresh(1);
  for (auto* filter : {&f, &fresh}) {
    filter->set_attack(0.5);
    filter->set_release(0.9);
  }
  FilterRig rig(f), fresh_rig(fresh);
  // This leaves the output at 3, so a follower that went back to its history from before the bad
  // block would start the later one with 0.5 * 4 + 0.5 * 3 = 3.5 instead of 2.
  rig.block({4, 4});
  const auto spoilt = rig.block({4, GetParam(), 0});
  // The last input is a finite 0, so a non-finite output here can only come through the previous
  // output.
  EXPECT_FALSE(std::isfinite(spoilt[2]));
  const std::vector<double> later = {4, 4, 0, 0};
  const auto restarted = rig.block(later);
  EXPECT_EQ(restarted[0], 2.0);  // (1 - 0.5) * 4 + 0.5 * 0
  EXPECT_EQ(restarted, fresh_rig.block(later));
  // The second pass checks that the restart happens only once: both followers now continue from
  // the 2.43 that the first pass ended on. Each rig must run the same number of blocks for the
  // comparison to hold.
  EXPECT_EQ(rig.block(later), fresh_rig.block(later));
}

INSTANTIATE_TEST_SUITE_P(Values, AttackReleaseBadSample,
                         ::testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity()),
                         [](const auto& info) {
                           // Only NaN differs from itself, so it is sorted out before the sign is
                           // tested. The names are spelled out because test names may hold only
                           // letters, digits and underscores, which rules out a printed "-inf".
                           const double v = info.param;
                           return std::string(v != v ? "NaN" : v > 0 ? "PlusInf" : "MinusInf");
                         });
