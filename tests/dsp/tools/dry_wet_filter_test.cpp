// Dry/wet blend: weight f on the processed input, 1 - f on the unprocessed one.

#include "dsp/tools/dry_wet_filter.h"
#include "tests/support/filter_rig.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct MixCase
{
  double f;
  std::vector<double> expected;  // for wet {4, -1, 2.5} and dry {8, 3, -0.5}
};

// GoogleTest finds this overload by argument type and uses it to print the parameter when a case
// fails.
void PrintTo(const MixCase& c, std::ostream* os) { *os << "wet share " << c.f; }

class DryWetMix : public ::testing::TestWithParam<MixCase>
{};

TEST_P(DryWetMix, WeighsWetByFAndDryByOneMinusF)
{
  const auto& c = GetParam();
  Vexa::DryWetFilter<double> f(1);
  f.set_dry_wet(c.f);
  Vexa::test::FilterRig rig(f);
  // The first list is the wet port, the second the dry one. For f = 0.25 the first sample is 0.25
  // * 4 + 0.75 * 8 = 7, and the last is 0.625 - 0.375 = 0.25; swapped ports would give 5 for the
  // first.
  EXPECT_EQ(rig.block({4, -1, 2.5}, {8, 3, -0.5}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Weights, DryWetMix,
                         ::testing::Values(MixCase{1, {4, -1, 2.5}},  // wet unchanged (the default)
                                           MixCase{0, {8, 3, -0.5}},  // dry unchanged
                                           MixCase{0.25, {7, 2, 0.25}}, MixCase{0.5, {6, 1, 1}}));

struct SettingCase
{
  double value;
  bool accepted;
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.value << (c.accepted ? " accepted" : " refused"); }

class DryWetSetting : public ::testing::TestWithParam<SettingCase>
{};

TEST_P(DryWetSetting, RefusalKeepsThePreviousValue)
{
  const auto [value, accepted] = GetParam();
  Vexa::DryWetFilter<double> f(1);
  // 0.5 is neither the default of 1 nor one of the cases, so a refusal that resets or overwrites
  // the setting is noticed.
  f.set_dry_wet(0.5);
  if (accepted) {
    EXPECT_NO_THROW(f.set_dry_wet(value));
    EXPECT_EQ(f.get_dry_wet(), value);
  } else {
    // Both the exception type and its exact text are part of the check, and a call that returns
    // normally is reported as a failure.
    try {
      f.set_dry_wet(value);
      ADD_FAILURE() << "accepted " << value;
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()), "Dry/wet must be a value between 0 and 1");
    }
    EXPECT_EQ(f.get_dry_wet(), 0.5);
  }
}

// Both ends of the range are valid here, since 0 and 1 mean dry only and wet only. NaN and
// infinity are refused like any other value outside it.
INSTANTIATE_TEST_SUITE_P(Edges, DryWetSetting,
                         ::testing::Values(SettingCase{0, true}, SettingCase{1, true}, SettingCase{0.75, true},
                                           SettingCase{1.01, false}, SettingCase{-0.01, false},
                                           SettingCase{std::numeric_limits<double>::quiet_NaN(), false},
                                           SettingCase{std::numeric_limits<double>::infinity(), false}));

}  // namespace
