/*
 * Checks the mono plug-in class from three sides: how parameter values become filter coefficients,
 * how sample rate and process mode affect them, and what samples come out. A test builds an
 * instance, may recall a preset, changes settings through Set and renders a test signal through
 * Render, or reads the filters directly. The instance keeps its detector state between blocks, so
 * tests comparing two renders start both from equal state. Curve changes rebuild a gain table in
 * the background, so tests that need the table from the first block wait for the rebuild before
 * rendering.
 */
#include "plugin/vexa_tintrel.h"

#include "plugin/parameter_table.h"
#include "tests/support/one_pole.h"
#include "tests/support/signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Vexa::VexaTintrel;
using Vexa::test::one_pole_factor;

// Bursts at -6 dBFS and -46 dBFS over a -60 dBFS floor: both sides of a -30 dB threshold.
std::vector<double> Bursts(std::size_t n)
{
  std::vector<double> v = Vexa::test::noise(static_cast<std::int64_t>(n), -65, 7);
  for (std::size_t i = 0; i < n; ++i) {
    // Loud and quiet stretches alternate every 2000 samples: 0 to 1999 at 0.5, 2000 to 3999 at
    // 0.005. A signal of 2000 samples or fewer therefore holds the loud level alone.
    const double amplitude = (i / 2000) % 2 == 0 ? 0.5 : 0.005;
    v[i] += amplitude * std::sin(0.05 * static_cast<double>(i));
  }
  return v;
}

// Changes a parameter the way a host does. The value must be stored first, because
// ParameterChanged receives just the index and has to find the new value in the parameter.
void Set(VexaTintrel& plug, std::int32_t index, double plain)
{
  plug.GetParam(index)->value = plain;
  plug.ParameterChanged(index);
}

// Feeds the signal through in consecutive blocks, the last one shorter when the length is no
// multiple: 3000 samples in blocks of 256 give 11 full blocks and one of 184. Nothing is reset
// here, so a second call on the same instance continues from the state the first one left. The
// input is taken by value because ProcessBlock wants non-const pointers. The block size must be
// above zero or the loop would not advance.
std::vector<double> Render(VexaTintrel& plug, std::vector<double> input, std::int32_t block)
{
  std::vector<double> output(input.size());
  for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(block)) {
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(block, input.size() - at));
    double* in = input.data() + at;
    double* out = output.data() + at;
    plug.ProcessBlock(&in, &out, n);
  }
  return output;
}

TEST(VexaTintrel, ConstructionRunsTheChainAt44100WithTheDefaultTimeConstants)
{
  VexaTintrel plug;
  const Vexa::BaseFilter* chain[] = {
      &plug.GetInFilter(),           &plug.GetPowerFilter(),     &plug.GetAttackReleaseFilter(),
      &plug.GetGainExpanderFilter(), &plug.GetApplyGainFilter(), &plug.GetVolumeFilter(),
      &plug.GetDryWetFilter(),       &plug.GetOutFilter()};
  for (const Vexa::BaseFilter* f : chain) {
    EXPECT_EQ(f->input_rate(), 44100);
    EXPECT_EQ(f->output_rate(), 44100);
  }
  // All three coefficients match exp(-1 / (0.010 * 44100)), a 10 ms time constant at the
  // construction rate.
  EXPECT_EQ(plug.GetPowerFilter().get_memory(), 0.9977349953069204);
  EXPECT_EQ(plug.GetAttackReleaseFilter().get_attack(), 0.9977349953069204);
  EXPECT_EQ(plug.GetAttackReleaseFilter().get_release(), 0.9977349953069204);
  // The curve keeps its own construction defaults until a recall reaches it.
  EXPECT_EQ(plug.GetGainExpanderFilter().get_ratio(), 1.0);
  EXPECT_EQ(plug.GetVolumeFilter().get_volume(), 1.0);
  EXPECT_EQ(plug.GetDryWetFilter().get_dry_wet(), 1.0);
  EXPECT_FALSE(plug.GetGainExpanderFilter().is_rebuilding());
}

struct ChangeCase
{
  std::int32_t index;
  double plain;
};

// GoogleTest finds this overload by argument-dependent lookup and prints it for a failing case in
// place of the raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << "parameter " << c.index << " = " << c.plain; }

class ParameterChangedReachesItsFilter : public ::testing::TestWithParam<ChangeCase>
{};

TEST_P(ParameterChangedReachesItsFilter, WithTheConvertedValue)
{
  // This GetParam() is GoogleTest's accessor for the current case, not the plug-in's member of the
  // same name that takes an index.
  const auto [index, p] = GetParam();
  VexaTintrel plug;
  plug.SetSampleRate(48000.5);  // the hook uses the rate as it is, not truncated
  Set(plug, index, p);
  const double rate = 48000.5;
  const auto& gain = plug.GetGainExpanderFilter();
  switch (index) {
    // A Power of 0 is a case of its own: the memory becomes exactly 0, so the smoothed power is
    // simply the squared sample.
    case Vexa::kPower: EXPECT_EQ(plug.GetPowerFilter().get_memory(), p == 0 ? 0.0 : one_pole_factor(p, rate)); break;
    case Vexa::kAttack: EXPECT_EQ(plug.GetAttackReleaseFilter().get_attack(), one_pole_factor(p, rate)); break;
    case Vexa::kRelease: EXPECT_EQ(plug.GetAttackReleaseFilter().get_release(), one_pole_factor(p, rate)); break;
    // Threshold is compared with a power, hence the division by 10: -40 dB becomes 0.0001. Make-up
    // gain below multiplies samples, so it divides by 20, and 20 dB becomes a factor of 10.
    case Vexa::kThreshold: EXPECT_DOUBLE_EQ(gain.get_threshold(), std::pow(10.0, p / 10)); break;
    case Vexa::kSlope: EXPECT_EQ(gain.get_ratio(), p); break;
    // Softness travels as an exponent of ten: a plain -2 reaches the curve as 0.01.
    case Vexa::kSoftness: EXPECT_EQ(gain.get_softness(), std::pow(10.0, p)); break;
    case Vexa::kColor: EXPECT_EQ(gain.get_color(), p); break;
    case Vexa::kQuality: EXPECT_EQ(gain.get_quality(), p); break;
    case Vexa::kMaxReduction: EXPECT_EQ(gain.get_max_reduction(), std::pow(10.0, p / 10)); break;
    case Vexa::kMakeupGain: EXPECT_EQ(plug.GetVolumeFilter().get_volume(), std::pow(10.0, p / 20)); break;
    case Vexa::kDryWet: EXPECT_EQ(plug.GetDryWetFilter().get_dry_wet(), p); break;
    default: FAIL();
  }
}

// Power appears twice to cover both its formula and its zero branch. A Power of 10 equals the
// constructed time constant, but the different sample rate still gives another coefficient, so a
// change that never arrived would show.
INSTANTIATE_TEST_SUITE_P(EveryParameter, ParameterChangedReachesItsFilter,
                         ::testing::Values(ChangeCase{Vexa::kPower, 10}, ChangeCase{Vexa::kPower, 0},
                                           ChangeCase{Vexa::kAttack, 1}, ChangeCase{Vexa::kRelease, 100},
                                           ChangeCase{Vexa::kThreshold, -40}, ChangeCase{Vexa::kSlope, 2},
                                           ChangeCase{Vexa::kSoftness, -2}, ChangeCase{Vexa::kColor, -0.5},
                                           ChangeCase{Vexa::kQuality, 0.2}, ChangeCase{Vexa::kMaxReduction, -60},
                                           ChangeCase{Vexa::kMakeupGain, 20}, ChangeCase{Vexa::kDryWet, 0.25}));

// The expected numbers are written out, so this test does not depend on the helper that the
// parameterised test uses: 1 ms gives exp(-1 / 44.1) and 100 ms gives exp(-1 / 4410).
TEST(VexaTintrel, TimeConstantsAndThresholdFollowTheDocumentedConversions)
{
  VexaTintrel plug;
  Set(plug, Vexa::kAttack, 1);
  Set(plug, Vexa::kRelease, 100);
  EXPECT_EQ(plug.GetAttackReleaseFilter().get_attack(), 0.9775794252591526);
  EXPECT_EQ(plug.GetAttackReleaseFilter().get_release(), 0.9997732683378947);
  Set(plug, Vexa::kThreshold, 0);
  EXPECT_EQ(plug.GetGainExpanderFilter().get_threshold(), 1.0);
  Set(plug, Vexa::kThreshold, -40);
  // The tolerance leaves room for rounding in the power function, while 0 dB above must give
  // exactly 1.
  EXPECT_NEAR(plug.GetGainExpanderFilter().get_threshold(), 0.0001, 1e-18);
}

TEST(VexaTintrel, IndicesOutsideTheParametersChangeNothing)
{
  VexaTintrel plug;
  const double memory = plug.GetPowerFilter().get_memory();
  const double wet = plug.GetDryWetFilter().get_dry_wet();
  // One index just past the eleven parameters and one below zero.
  plug.ParameterChanged(11);
  plug.ParameterChanged(-1);
  EXPECT_EQ(plug.GetPowerFilter().get_memory(), memory);
  EXPECT_EQ(plug.GetDryWetFilter().get_dry_wet(), wet);
  EXPECT_FALSE(plug.GetGainExpanderFilter().is_rebuilding());
}

TEST(VexaTintrel, PrepareForPlaybackAtANewRateReinitialisesEveryFilter)
{
  VexaTintrel plug;
  plug.SetSampleRate(48000);
  plug.PrepareForPlayback();
  const Vexa::BaseFilter* chain[] = {
      &plug.GetInFilter(),           &plug.GetPowerFilter(),     &plug.GetAttackReleaseFilter(),
      &plug.GetGainExpanderFilter(), &plug.GetApplyGainFilter(), &plug.GetVolumeFilter(),
      &plug.GetDryWetFilter(),       &plug.GetOutFilter()};
  for (const Vexa::BaseFilter* f : chain) {
    EXPECT_EQ(f->input_rate(), 48000);
    EXPECT_EQ(f->output_rate(), 48000);
  }
  // The time constant is still 10 ms; the coefficient is now exp(-1 / 480), as a longer run of
  // samples covers the same time.
  EXPECT_EQ(plug.GetPowerFilter().get_memory(), 0.9979188352992993);
}

TEST(VexaTintrel, AFractionalRateIsTruncatedForTheFiltersButNotForLaterChanges)
{
  VexaTintrel plug;
  plug.SetSampleRate(44100.5);
  Set(plug, Vexa::kAttack, 20);  // computed with 44100.5
  plug.PrepareForPlayback();     // 44100 == current rate: constants stay as they are
  EXPECT_EQ(plug.GetOutFilter().output_rate(), 44100);
  EXPECT_EQ(plug.GetAttackReleaseFilter().get_attack(), one_pole_factor(20, 44100.5));

  // 96000.75 truncates to 96000, which differs from the current 44100, so this time the filters
  // recompute their coefficients, from the truncated rate. The Set that follows goes through the
  // parameter hook and uses the full 96000.75.
  plug.SetSampleRate(96000.75);
  plug.PrepareForPlayback();
  EXPECT_EQ(plug.GetOutFilter().output_rate(), 96000);
  EXPECT_EQ(plug.GetAttackReleaseFilter().get_attack(), one_pole_factor(20, 96000));
  Set(plug, Vexa::kAttack, 20);
  EXPECT_EQ(plug.GetAttackReleaseFilter().get_attack(), one_pole_factor(20, 96000.75));
}

TEST(VexaTintrel, PrepareForPlaybackAtTheSameRateOnlyRestartsTheFollowers)
{
  VexaTintrel plug;
  Set(plug, Vexa::kThreshold, -30);
  const auto input = Bursts(4096);
  // Leaves the followers charged with signal, so that the later comparison fails unless
  // PrepareForPlayback clears them.
  Render(plug, input, 512);
  Set(plug, Vexa::kAttack, 5);
  const double attack = plug.GetAttackReleaseFilter().get_attack();
  plug.PrepareForPlayback();
  EXPECT_EQ(plug.GetAttackReleaseFilter().get_attack(), attack);
  // From silent followers again, a second fresh object with the same settings renders the same.
  VexaTintrel fresh;
  Set(fresh, Vexa::kThreshold, -30);
  Set(fresh, Vexa::kAttack, 5);
  EXPECT_EQ(Render(plug, input, 512), Render(fresh, input, 512));
}

TEST(VexaTintrel, DryWetZeroOutputsTheInputSampleForSample)
{
  VexaTintrel plug;
  plug.RecallPreset(0);
  // Threshold and make-up gain are set so that the wet signal would differ from the input. They
  // follow the recall because a recall overwrites settings; preset 0 itself sets Dry/Wet to 1.
  Set(plug, Vexa::kThreshold, -20);
  Set(plug, Vexa::kMakeupGain, 12);
  Set(plug, Vexa::kDryWet, 0);
  const auto input = Bursts(3000);
  EXPECT_EQ(Render(plug, input, 256), input);
}

TEST(VexaTintrel, FullyWetWithoutMakeUpIsTheInputTimesTheComputedGain)
{
  VexaTintrel plug;
  plug.RecallPreset(0);
  Set(plug, Vexa::kThreshold, -30);
  // The loop below compares with table entries, so the render must read the table and not the
  // exact curve that real-time blocks use after a change.
  plug.GetGainExpanderFilter().wait_for_rebuild();
  const auto input = Bursts(4000);
  const auto output = Render(plug, input, 4000);
  // Rebuild the detector here and look the gain up in the filter's own table.
  const double m = plug.GetPowerFilter().get_memory();
  const double a = plug.GetAttackReleaseFilter().get_attack();
  const double r = plug.GetAttackReleaseFilter().get_release();
  const double inverse = 1 / plug.GetGainExpanderFilter().get_threshold();
  double power = 0, level = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    // One-pole smoothing of the squared sample, starting from silence as the new instance does.
    power = (1 - m) * input[i] * input[i] + m * power;
    // A level above the current power is falling and takes the release factor; otherwise the
    // attack factor applies.
    const double k = level > power ? r : a;
    level = (1 - k) * power + k * level;
    // The table holds 1024 entries per multiple of the threshold and ends at index 262143, just
    // under 256 times the threshold. At -30 dB the inverse is about 1000, so a level of 0.125
    // lands near entry 128000, and a level of 0.3 would be held at the last entry. The cap comes
    // before the cast to an integer.
    const auto j = static_cast<std::uint64_t>(std::min(inverse * level * 1024, 262143.0));
    ASSERT_EQ(output[i], plug.GetGainExpanderFilter().get_table_entry(j) * input[i]) << i;
  }
}

TEST(VexaTintrel, InPlaceProcessingEqualsSeparateBuffers)
{
  VexaTintrel separate, inPlace;
  for (VexaTintrel* plug : {&separate, &inPlace}) {
    // Preset 1 has Dry/Wet at 0.5, so the output needs the dry input as well as the wet signal.
    // With a shared buffer, writing the result before the dry samples are used would show up here.
    plug->RecallPreset(1);
    Set(*plug, Vexa::kThreshold, -30);
    plug->GetGainExpanderFilter().wait_for_rebuild();  // both on the table from the first block
  }
  const auto input = Bursts(5000);
  const auto expected = Render(separate, input, 480);
  std::vector<double> buffer = input;
  for (std::size_t at = 0; at < buffer.size(); at += 480) {
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(480, buffer.size() - at));
    double* io = buffer.data() + at;
    inPlace.ProcessBlock(&io, &io, n);
  }
  EXPECT_EQ(buffer, expected);
}

TEST(VexaTintrel, AZeroFrameBlockLeavesTheOutputUntouched)
{
  VexaTintrel plug;
  // 123 is a marker that processing 0.5 would not be expected to produce, so any write to the
  // output is noticed.
  double in = 0.5, out = 123.0;
  double* ip = &in;
  double* op = &out;
  plug.ProcessBlock(&ip, &op, 0);
  EXPECT_EQ(out, 123.0);
}

TEST(VexaTintrel, OutputDoesNotDependOnHowTheHostSlicesTheSignal)
{
  VexaTintrel whole, sliced;
  for (VexaTintrel* plug : {&whole, &sliced}) {
    plug->RecallPreset(0);
    Set(*plug, Vexa::kThreshold, -25);
    plug->GetGainExpanderFilter().wait_for_rebuild();
  }
  const auto input = Bursts(1586);
  const auto expected = Render(whole, input, 1586);
  std::vector<double> output(input.size());
  std::size_t at = 0;
  // The slices add up to the 1586 samples of the whole render, and mix large, tiny and odd sizes
  // so that state must carry over every boundary.
  for (std::int32_t n : {512, 64, 1000, 3, 7}) {
    std::vector<double> in(input.begin() + static_cast<std::ptrdiff_t>(at),
                           input.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(n)));
    double* ip = in.data();
    double* op = output.data() + at;
    sliced.ProcessBlock(&ip, &op, n);
    at += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(output, expected);
}

TEST(VexaTintrel, OfflineBlocksWaitForTheGainTableSoRendersRepeat)
{
  const auto input = Bursts(6000);
  std::vector<std::vector<double>> renders;
  // Repeated because a background rebuild may finish at a different moment in each run; an offline
  // block that did not wait could then give differing output.
  for (int run = 0; run < 3; ++run) {
    VexaTintrel plug;
    plug.SetRenderingOffline(true);
    plug.RecallPreset(0);  // starts a rebuild
    Set(plug, Vexa::kThreshold, -30);
    renders.push_back(Render(plug, input, 512));
    EXPECT_FALSE(plug.GetGainExpanderFilter().is_rebuilding());
  }
  // The reference stays in the default real-time mode and waits explicitly, which ties the offline
  // renders to the finished table and not just to each other.
  VexaTintrel settled;
  settled.RecallPreset(0);
  Set(settled, Vexa::kThreshold, -30);
  settled.GetGainExpanderFilter().wait_for_rebuild();
  const auto expected = Render(settled, input, 512);
  for (const auto& r : renders) {
    EXPECT_EQ(r, expected);
  }
}

// The process mode is read at every block, so a format that switches it between blocks
// (LV2's free-wheeling port) changes the hand-over from the next block on: offline reads
// the table at once, real time keeps the exact curve for one second of frames.
TEST(VexaTintrel, ProcessModeSwitchTakesEffectAtTheNextBlock)
{
  VexaTintrel plug;
  plug.RecallPreset(0);
  Set(plug, Vexa::kThreshold, -30);
  auto& gain = plug.GetGainExpanderFilter();
  gain.wait_for_rebuild();
  ASSERT_EQ(plug.GetProcessMode(), Vexa::ProcessMode::Realtime);
  EXPECT_EQ(plug.GetHandOverFrames(), 44100);
  const auto input = Bursts(512);
  Set(plug, Vexa::kSlope, 4);
  Render(plug, input, 512);
  EXPECT_TRUE(gain.is_handover_pending());  // 512 of 44100 frames
  plug.SetProcessMode(Vexa::ProcessMode::Offline);
  Render(plug, input, 512);
  EXPECT_FALSE(gain.is_handover_pending());  // waited for the table and read it
  EXPECT_FALSE(gain.is_rebuilding());
  plug.SetProcessMode(Vexa::ProcessMode::Prefetch);
  // The slope moves from 4 to 3 because sending the same value again would start no rebuild.
  // Prefetch then leaves the hand-over pending, as real time does.
  Set(plug, Vexa::kSlope, 3);
  Render(plug, input, 512);
  EXPECT_TRUE(gain.is_handover_pending());
}

// A host re-sending the value a curve setting already has (flat automation, every value
// with the first block) starts no table rebuild, so blocks stay on the table; another
// value does start one.
struct CurveCase
{
  std::int32_t index;
  double other;  // a plain value other than preset 0's
  // Also becomes the suffix of the test name, where GoogleTest accepts letters, digits and
  // underscores.
  const char* name;
};

void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }

class UnchangedCurveSetting : public ::testing::TestWithParam<CurveCase>
{};

TEST_P(UnchangedCurveSetting, StartsNoRebuild)
{
  const CurveCase c = GetParam();
  VexaTintrel plug;
  ASSERT_TRUE(plug.RecallPreset(0));
  auto& gain = plug.GetGainExpanderFilter();
  gain.wait_for_rebuild();
  // Sends back the value the recall has just stored, so the hook runs without a real change.
  Set(plug, c.index, plug.GetParam(c.index)->value);
  EXPECT_FALSE(gain.is_rebuilding());
  Set(plug, c.index, c.other);
  EXPECT_TRUE(gain.is_rebuilding());
  gain.wait_for_rebuild();
  // Repeats the check for a value set by hand, showing that the comparison follows the latest
  // setting and not the recalled one.
  Set(plug, c.index, c.other);
  EXPECT_FALSE(gain.is_rebuilding());
}

// Threshold is not in the list: in the lookup traced above it enters as a scale on the table
// index.
INSTANTIATE_TEST_SUITE_P(CurveSettings, UnchangedCurveSetting,
                         ::testing::Values(CurveCase{Vexa::kSlope, 4, "Slope"},
                                           CurveCase{Vexa::kSoftness, -1, "Softness"},
                                           CurveCase{Vexa::kColor, 0.3, "Color"},
                                           CurveCase{Vexa::kQuality, 0.05, "Quality"},
                                           CurveCase{Vexa::kMaxReduction, -40, "MaxReduction"}),
                         [](const ::testing::TestParamInfo<CurveCase>& info) { return std::string(info.param.name); });

// Softness is stored as the exponent 0 but must reach the curve as 10 to the power 0, which is 1.
// Handing over the plain value would give 0.
TEST(VexaTintrel, RecallingSerialExpansionHandsTheCurveASoftnessFactorOfOne)
{
  VexaTintrel plug;
  ASSERT_TRUE(plug.RecallPreset(0));
  EXPECT_EQ(plug.GetParam(Vexa::kSoftness)->value, 0.0);
  EXPECT_EQ(plug.GetGainExpanderFilter().get_softness(), 1.0);
  EXPECT_EQ(plug.GetGainExpanderFilter().get_quality(), 0.01);
  EXPECT_EQ(plug.GetGainExpanderFilter().get_ratio(), 2.0);
  EXPECT_EQ(plug.GetDryWetFilter().get_dry_wet(), 1.0);
  // A second recall on the same instance must replace what the first one set, here Dry/Wet going
  // from 1 to 0.5.
  ASSERT_TRUE(plug.RecallPreset(1));
  EXPECT_EQ(plug.GetDryWetFilter().get_dry_wet(), 0.5);
}

}  // namespace
