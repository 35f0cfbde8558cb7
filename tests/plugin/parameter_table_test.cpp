/*
 * Checks the parameter definitions and the two factory presets against literal values. The
 * definition tests and the check of stored preset bytes read one shared plug-in object that is
 * built once and never recalls a preset, so its parameters stay at their defaults. The recall test
 * changes values and therefore builds its own object. Between them the preset tests separate what
 * a slot stores from what a recall lets through.
 */
#include "plugin/parameter_table.h"

#include "framework/iplug_base.h"
#include "plugin/tintrel_config.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

using namespace Vexa;

// Shared by the tests that only read. The comma expression defines the parameters and then the
// presets, once, on first use; a test that changed this object would break the default-value
// checks of others.
IPlugBase& Defined()
{
  static IPlugBase plug(kVexaTintrelConfig);
  static const bool once = (DefineParameters(plug), MakeFactoryPresets(plug), true);
  (void)once;
  return plug;
}

struct ParamRow
{
  std::int32_t index;
  const char* name;
  double def, min, max, step;
  const char* label;
  double shape;
  int decimals;
  // With shape 2 this is the square root of the default's place in the range. Power: sqrt(10 /
  // 100) = 0.316228; Softness: sqrt((-2 + 4) / 4) = 0.707107.
  double knobAtDefault;  // the default as a normalised value, to 6 decimals
};

void PrintTo(const ParamRow& c, std::ostream* os) { *os << c.name; }

class ParameterTable : public ::testing::TestWithParam<ParamRow>
{};

TEST_P(ParameterTable, DefinesTheParameter)
{
  const ParamRow& r = GetParam();
  const PluginParam& p = *Defined().GetParam(r.index);
  EXPECT_STREQ(p.name, r.name);
  EXPECT_STREQ(p.label, r.label);
  EXPECT_STREQ(p.group, "");
  EXPECT_EQ(p.defaultValue, r.def);
  // Making the presets must not load one: preset 0 holds 0.01 for Quality, while its default is
  // 0.1.
  EXPECT_EQ(p.value, r.def);
  EXPECT_EQ(p.min, r.min);
  EXPECT_EQ(p.max, r.max);
  EXPECT_EQ(p.step, r.step);
  EXPECT_EQ(p.shape, r.shape);
  EXPECT_EQ(p.displayPrecision, r.decimals);
  EXPECT_TRUE(p.canAutomate);
  EXPECT_TRUE(p.displayTexts.empty());
  // Half a unit of the sixth decimal, the precision of the table.
  EXPECT_NEAR(p.PlainToNormalized(p.defaultValue), r.knobAtDefault, 5e-7);
}

INSTANTIATE_TEST_SUITE_P(AllEleven, ParameterTable,
                         ::testing::Values(ParamRow{kPower, "Power", 10, 0, 100, 0.1, "ms", 2, 1, 0.316228},
                                           ParamRow{kAttack, "Attack", 10, 1, 100, 0.1, "ms", 2, 1, 0.301511},
                                           ParamRow{kRelease, "Release", 10, 1, 100, 0.1, "ms", 2, 1, 0.301511},
                                           ParamRow{kThreshold, "Threshold", 0, -40, 0, 0.1, "dB", 1, 1, 1},
                                           ParamRow{kSlope, "Slope", 2, 1.5, 100, 0.1, "-", 2, 1, 0.071247},
                                           ParamRow{kSoftness, "Softness", -2, -4, 0, 0.1, "-", 2, 1, 0.707107},
                                           ParamRow{kColor, "Color", 0, -0.5, 0.5, 0.01, "-", 1, 2, 0.5},
                                           ParamRow{kQuality, "Quality", 0.1, 0.01, 0.2, 0.01, "-", 1, 2, 0.473684},
                                           ParamRow{kMaxReduction, "Max reduction", -60, -60, 0, 0.1, "dB", 1, 1, 0},
                                           ParamRow{kMakeupGain, "Makeup Gain", 0, 0, 40, 0.1, "dB", 1, 1, 0},
                                           ParamRow{kDryWet, "Dry/Wet", 1, 0, 1, 0.01, "-", 1, 2, 1}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores here, so
                           // "Dry/Wet" becomes "Dry_Wet".
                           std::string n = info.param.name;
                           for (char& c : n) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) {
                               c = '_';
                             }
                           }
                           return n;
                         });

TEST(ParameterTable, CountMatchesTheConfiguration)
{
  EXPECT_EQ(kNumParameters, kVexaTintrelConfig.nParams);
  EXPECT_EQ(Defined().NParams(), kNumParameters);
}

// Half travel squared is 0.25 of the range above the minimum. Attack: 1 + 99 * 0.25 = 25.75;
// Slope: 1.5 + 98.5 * 0.25 = 26.125.
TEST(ParameterTable, ShapeTwoPutsHalfTravelAtTheLowestQuarter)
{
  const IPlugBase& plug = Defined();
  EXPECT_DOUBLE_EQ(plug.GetParam(kPower)->NormalizedToPlain(0.5), 25.0);
  EXPECT_DOUBLE_EQ(plug.GetParam(kAttack)->NormalizedToPlain(0.5), 25.75);
  EXPECT_DOUBLE_EQ(plug.GetParam(kRelease)->NormalizedToPlain(0.5), 25.75);
  EXPECT_DOUBLE_EQ(plug.GetParam(kSlope)->NormalizedToPlain(0.5), 26.125);
  EXPECT_DOUBLE_EQ(plug.GetParam(kSoftness)->NormalizedToPlain(0.5), -3.0);
}

TEST(FactoryPresets, HoldTheirValuesUnclamped)
{
  using Row = std::array<double, kNumParameters>;
  // Values stand in parameter index order. The 0.1 for Softness lies above its maximum of 0 and
  // must be stored as given.
  const Row serial = {10, 10, 10, 0, 2, 0.1, 0, 0.01, -60, 0, 1};
  const Row parallel = {10, 10, 10, 0, 2, 0.1, 0, 0.01, -60, 0, 0.5};
  const IPlugBase& plug = Defined();
  ASSERT_EQ(plug.NPresets(), 2);
  EXPECT_STREQ(plug.GetPresetSlot(0)->name, "Serial Expansion");
  EXPECT_STREQ(plug.GetPresetSlot(1)->name, "Parallel Expansion");
  for (std::int32_t s = 0; s < 2; ++s) {
    const PresetSlot& slot = *plug.GetPresetSlot(s);
    EXPECT_TRUE(slot.filled);
    // One 8-byte double per parameter, 88 bytes in all, so parameter i starts at byte 8 * i.
    ASSERT_EQ(slot.values.Size(), 8 * kNumParameters);
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
      double v = 0;
      slot.values.ReadDouble(&v, 8 * i);
      EXPECT_EQ(v, (s == 0 ? serial : parallel)[i]) << "preset " << s << " parameter " << i;
    }
  }
}

TEST(FactoryPresets, RecallClampsSoftnessAndDiffersOnlyInDryWet)
{
  IPlugBase plug(kVexaTintrelConfig);
  DefineParameters(plug);
  MakeFactoryPresets(plug);
  ASSERT_TRUE(plug.RecallPreset(0));
  std::array<double, kNumParameters> serial{};
  for (std::int32_t i = 0; i < kNumParameters; ++i) {
    serial[i] = plug.GetParam(i)->value;
  }
  // The stored 0.1 is clamped to the maximum on recall. Quality at 0.01 instead of its default 0.1
  // shows that the preset really was applied.
  EXPECT_EQ(serial[kSoftness], 0.0);
  EXPECT_EQ(serial[kQuality], 0.01);

  ASSERT_TRUE(plug.RecallPreset(1));
  for (std::int32_t i = 0; i < kNumParameters; ++i) {
    EXPECT_EQ(plug.GetParam(i)->value, i == kDryWet ? 0.5 : serial[i]) << i;
  }
}

}  // namespace
