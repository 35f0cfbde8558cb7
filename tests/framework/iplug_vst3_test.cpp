/*
 * Calls a FakePlug the way a host would and checks result codes, output arguments and stored
 * state. Each test builds its own plug, so no state passes between tests. The plug's parameters
 * exist from construction, which lets many tests skip Initialize, while the host-facing parameter
 * and bus lists are filled by Initialize and emptied by Terminate. Host list positions and
 * parameter ids differ: GetParameterInfo takes a position, where plugin parameters start at 2,
 * while the per-parameter calls take the id, which for a plugin parameter is its own index from 0
 * to 10.
 */
#include "framework/iplug_vst3.h"

#include "framework/host_text.h"
#include "tests/framework/fake_plug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace Vexa;
using test::EventLog;
using test::FakePlug;
using test::RecordingSink;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- life cycle and the host parameter list

TEST(IPlugVST3, NothingIsRegisteredBeforeInitialize)
{
  FakePlug plug;
  HostParamInfo info;
  EXPECT_EQ(plug.GetParameterCount(), 0);
  EXPECT_EQ(plug.GetParameterInfo(0, info), HostResult::False);
  EXPECT_EQ(plug.GetBusCount(kMediaAudio, kDirectionInput), 0);
  EXPECT_EQ(plug.GetBusCount(kMediaAudio, kDirectionOutput), 0);
}

// The count of 13 is the preset selector, the bypass switch and the 11 plugin parameters, in that
// order. Reordering the registration would shift the positions used as 2 + index throughout these
// tests.
TEST(IPlugVST3, InitializeRegistersThirteenParametersInOrder)
{
  FakePlug plug;
  ASSERT_EQ(plug.Initialize(true), HostResult::Ok);
  ASSERT_EQ(plug.GetParameterCount(), 13);

  HostParamInfo preset;
  ASSERT_EQ(plug.GetParameterInfo(0, preset), HostResult::Ok);
  EXPECT_EQ(preset.id, 0x70727374u);
  EXPECT_EQ(preset.title, u"Preset");
  EXPECT_EQ(preset.units, u"");
  EXPECT_EQ(preset.stepCount, 2);
  EXPECT_EQ(preset.defaultNormalizedValue, 0.0);
  EXPECT_EQ(preset.flags, 0x8000);
  EXPECT_EQ(preset.unitId, 0);

  HostParamInfo bypass;
  ASSERT_EQ(plug.GetParameterInfo(1, bypass), HostResult::Ok);
  EXPECT_EQ(bypass.id, 0x62706173u);
  EXPECT_EQ(bypass.title, u"Bypass");
  EXPECT_EQ(bypass.stepCount, 1);
  EXPECT_EQ(bypass.defaultNormalizedValue, 0.0);
  EXPECT_EQ(bypass.flags, 0x10009);

  // Position and id part ways here: position 2 + i carries id i, so the last plugin parameter has
  // id 10 and sits at position 12.
  for (std::int32_t i = 0; i < 11; ++i) {
    HostParamInfo info;
    ASSERT_EQ(plug.GetParameterInfo(2 + i, info), HostResult::Ok);
    const PluginParam& p = *plug.GetParam(i);
    EXPECT_EQ(info.id, static_cast<std::uint32_t>(i));
    EXPECT_EQ(info.title, WidenToUtf16(p.name));
    EXPECT_EQ(info.shortTitle, u"");
    EXPECT_EQ(info.units, WidenToUtf16(p.label));
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_EQ(info.flags, kParamCanAutomate);
    EXPECT_EQ(info.unitId, 0);
    // From the parameter defaults, not from preset 0, which Initialize just recalled.
    EXPECT_EQ(info.defaultNormalizedValue, p.PlainToNormalized(p.defaultValue));
  }
  // Power has default 10 on a range of 0 to 100 with a squared curve, so its normalized default is
  // sqrt(10 / 100) = 0.316228. A linear mapping would give 0.1.
  HostParamInfo power, softness, info;
  plug.GetParameterInfo(2 + kPower, power);
  plug.GetParameterInfo(2 + kSoftness, softness);
  EXPECT_NEAR(power.defaultNormalizedValue, 0.316228, 1e-6);
  EXPECT_NEAR(softness.defaultNormalizedValue, 0.707107, 1e-6);
  EXPECT_EQ(power.title, u"Power");
  EXPECT_EQ(power.units, u"ms");
  // Valid positions run from 0 to 12, so 13 is the first one past the end and -1 must be caught by
  // a separate lower check.
  EXPECT_EQ(plug.GetParameterInfo(13, info), HostResult::False);
  EXPECT_EQ(plug.GetParameterInfo(-1, info), HostResult::False);
}

// Initialize leaves the plug playing a preset, not merely registered. The 11 recorded changes
// match the 11 plugin parameters, so a recall also reaches the change hook.
TEST(IPlugVST3, InitializeRecallsPresetZero)
{
  FakePlug plug;
  plug.Initialize(true);
  EXPECT_EQ(plug.Value(kSoftness), 0.0);
  EXPECT_EQ(plug.Value(kQuality), 0.01);
  EXPECT_EQ(plug.changed.size(), 11u);
  EXPECT_EQ(plug.CurrentPreset(), 0);
}

// A False result does not mean that nothing happened: the lists keep their size, but parameter
// values the host had set are overwritten. Dry/Wet goes from 0.2 back to 1.0 here.
TEST(IPlugVST3, RepeatedInitializeIsRefusedButStillRecallsPresetZero)
{
  FakePlug plug;
  ASSERT_EQ(plug.Initialize(true), HostResult::Ok);
  plug.SetParamNormalized(kDryWet, 0.2);
  // Drops the entries from the first Initialize, so that the 11 counted below come from the
  // refused call alone.
  plug.changed.clear();

  EXPECT_EQ(plug.Initialize(true), HostResult::False);
  EXPECT_EQ(plug.GetParameterCount(), 13);
  EXPECT_EQ(plug.GetBusCount(kMediaAudio, kDirectionInput), 1);
  EXPECT_EQ(plug.GetBusCount(kMediaAudio, kDirectionOutput), 1);
  EXPECT_EQ(plug.Value(kDryWet), 1.0);
  EXPECT_EQ(plug.changed.size(), 11u);
}

// Refusal hangs on a held context, so without one both calls return Ok. The lists therefore need
// their own guard against a second fill, or the counts would grow to 26 parameters and two input
// buses.
TEST(IPlugVST3, InitializeWithoutContextNeverRegistersTwice)
{
  FakePlug plug;
  EXPECT_EQ(plug.Initialize(false), HostResult::Ok);
  EXPECT_FALSE(plug.HoldsHostContext());
  EXPECT_EQ(plug.Initialize(false), HostResult::Ok);  // no context held, so not a repeat
  EXPECT_EQ(plug.GetParameterCount(), 13);
  EXPECT_EQ(plug.GetBusCount(kMediaAudio, kDirectionInput), 1);
}

TEST(IPlugVST3, TerminateEmptiesTheListsAndAllowsANewInitialize)
{
  EventLog log;
  FakePlug plug;
  // The sink is given pointers to the log and the plug, so it is declared after both and is
  // destroyed before them.
  RecordingSink sink(&log, &plug);
  plug.Initialize(true);
  // Without a sink set here, the null check after Terminate would prove nothing.
  plug.SetHostEditSink(&sink);
  EXPECT_TRUE(plug.HoldsHostContext());

  EXPECT_EQ(plug.Terminate(), HostResult::Ok);
  EXPECT_EQ(plug.GetParameterCount(), 0);
  EXPECT_EQ(plug.GetBusCount(kMediaAudio, kDirectionInput), 0);
  EXPECT_EQ(plug.GetHostEditSink(), nullptr);
  EXPECT_FALSE(plug.HoldsHostContext());

  // This would return False, as in the repeated call above, if Terminate had kept the context.
  EXPECT_EQ(plug.Initialize(true), HostResult::Ok);
  EXPECT_EQ(plug.GetParameterCount(), 13);
  EXPECT_EQ(plug.GetBusCount(kMediaAudio, kDirectionOutput), 1);
}

// ---- buses

TEST(IPlugVST3, BusesAreMonoMainDefaultActive)
{
  FakePlug plug;
  plug.Initialize(true);
  HostBusInfo in, out;
  ASSERT_EQ(plug.GetBusInfo(kMediaAudio, kDirectionInput, 0, in), HostResult::Ok);
  ASSERT_EQ(plug.GetBusInfo(kMediaAudio, kDirectionOutput, 0, out), HostResult::Ok);
  EXPECT_EQ(in.name, u"Main Input");
  EXPECT_EQ(out.name, u"Output");
  for (const HostBusInfo& b : {in, out}) {
    EXPECT_EQ(b.mediaType, kMediaAudio);
    EXPECT_EQ(b.channelCount, 1);
    EXPECT_EQ(b.busType, kBusMain);
    EXPECT_EQ(b.flags, kBusDefaultActive);
  }
  EXPECT_EQ(in.direction, kDirectionInput);
  EXPECT_EQ(out.direction, kDirectionOutput);

  std::uint64_t arrangement = 0;
  // The mask has a single bit set, meaning one speaker, which agrees with the channelCount of 1
  // reported for the same bus.
  EXPECT_EQ(plug.GetBusArrangement(kDirectionOutput, 0, arrangement), HostResult::Ok);
  EXPECT_EQ(arrangement, 0x80000u);
  EXPECT_EQ(plug.GetBusArrangement(kDirectionOutput, 1, arrangement), HostResult::False);
  EXPECT_EQ(plug.GetBusCount(kMediaEvent, kDirectionInput), 0);
  EXPECT_EQ(plug.GetBusInfo(kMediaAudio, kDirectionInput, 1, in), HostResult::False);
  EXPECT_EQ(plug.GetBusInfo(kMediaEvent, kDirectionInput, 0, in), HostResult::False);
}

// Activation is kept per direction: switching the output off leaves the input active. A bus must
// be in the list to be switched, so the call fails before Initialize, for index 1 and for event
// buses.
TEST(IPlugVST3, ActivateBusSetsTheFlagOfAnExistingBusOnly)
{
  FakePlug plug;
  EXPECT_EQ(plug.ActivateBus(kMediaAudio, kDirectionOutput, 0, true), HostResult::False);  // no buses yet
  plug.Initialize(true);
  // Default-active buses start active, so a host that never activates them still gets sound.
  EXPECT_TRUE(plug.IsBusActive(kDirectionOutput, 0));
  EXPECT_TRUE(plug.IsBusActive(kDirectionInput, 0));
  EXPECT_EQ(plug.ActivateBus(kMediaAudio, kDirectionOutput, 0, false), HostResult::Ok);
  EXPECT_FALSE(plug.IsBusActive(kDirectionOutput, 0));
  EXPECT_TRUE(plug.IsBusActive(kDirectionInput, 0));
  EXPECT_EQ(plug.ActivateBus(kMediaAudio, kDirectionOutput, 0, true), HostResult::Ok);
  EXPECT_TRUE(plug.IsBusActive(kDirectionOutput, 0));
  EXPECT_EQ(plug.ActivateBus(kMediaAudio, kDirectionOutput, 1, true), HostResult::False);
  EXPECT_EQ(plug.ActivateBus(kMediaEvent, kDirectionInput, 0, true), HostResult::False);
}

// One host proposal. Each vector element is the speaker mask of one bus, and the vector's length
// is the bus count passed along with it.
struct ArrangementCase
{
  std::vector<std::uint64_t> ins;
  std::vector<std::uint64_t> outs;
  HostResult expected;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// failing case. Without it the struct would be shown as raw bytes.
void PrintTo(const ArrangementCase& c, std::ostream* os)
{
  *os << "inputs " << ::testing::PrintToString(c.ins) << ", outputs " << ::testing::PrintToString(c.outs)
      << " -> result " << static_cast<int>(c.expected);
}
class SetBusArrangements : public ::testing::TestWithParam<ArrangementCase>
{};

// The result tells only whether the proposal was accepted; the channel flags are cleared in both
// cases, so a caller has to connect the channels again even after a refusal. The reported
// arrangement does not follow the proposal either: after the accepted masks 1 and 4 both buses
// still report kSpeakerArrMono.
TEST_P(SetBusArrangements, AcceptsOnlyOneChannelEachWayAndDisconnectsChannels)
{
  const auto& c = GetParam();
  FakePlug plug;
  plug.Initialize(true);
  // Both flags start out set, which is what makes the two checks after the call show a change.
  EXPECT_TRUE(plug.IsChannelConnected(kDirectionInput, 0));
  EXPECT_TRUE(plug.IsChannelConnected(kDirectionOutput, 0));

  // For the cases with an empty vector the count is 0 and the pointer must not be read, so the bus
  // count has to be checked before the first mask.
  EXPECT_EQ(plug.SetBusArrangements(c.ins.data(), static_cast<std::int32_t>(c.ins.size()), c.outs.data(),
                                    static_cast<std::int32_t>(c.outs.size())),
            c.expected);
  EXPECT_FALSE(plug.IsChannelConnected(kDirectionInput, 0));
  EXPECT_FALSE(plug.IsChannelConnected(kDirectionOutput, 0));
  // Zero is not the mono mask, so a getter that wrote nothing would fail the comparison.
  std::uint64_t in = 0, out = 0;
  plug.GetBusArrangement(kDirectionInput, 0, in);
  plug.GetBusArrangement(kDirectionOutput, 0, out);
  EXPECT_EQ(in, kSpeakerArrMono);
  EXPECT_EQ(out, kSpeakerArrMono);
}

// Both the number of buses and the number of speakers in each must be one. Two mono input buses
// fail on the first rule, stereo fails on the second with two speakers, and mask 0 fails on it
// with none.
INSTANTIATE_TEST_SUITE_P(
    Proposals, SetBusArrangements,
    ::testing::Values(ArrangementCase{{kSpeakerArrMono}, {kSpeakerArrMono}, HostResult::Ok},
                      ArrangementCase{{1}, {4}, HostResult::Ok},  // any one-speaker arrangement counts as mono
                      ArrangementCase{{kSpeakerArrStereo}, {kSpeakerArrStereo}, HostResult::False},
                      ArrangementCase{{kSpeakerArrMono}, {kSpeakerArrStereo}, HostResult::False},
                      ArrangementCase{{kSpeakerArrMono, kSpeakerArrMono}, {kSpeakerArrMono}, HostResult::False},
                      ArrangementCase{{}, {kSpeakerArrMono}, HostResult::False},
                      ArrangementCase{{kSpeakerArrMono}, {}, HostResult::False},
                      ArrangementCase{{0}, {0}, HostResult::False}));

// There is one channel per direction, so index 1 is out of range: the write is dropped and the
// read answers false. An unknown direction such as 7 also reads as false. The flags work without
// Initialize because they do not depend on the bus list.
TEST(IPlugVST3, ChannelFlagsCanBeSetInsideTheirRangeOnly)
{
  FakePlug plug;
  plug.SetChannelConnected(kDirectionOutput, 0, false);
  EXPECT_FALSE(plug.IsChannelConnected(kDirectionOutput, 0));
  plug.SetChannelConnected(kDirectionOutput, 0, true);
  EXPECT_TRUE(plug.IsChannelConnected(kDirectionOutput, 0));
  plug.SetChannelConnected(kDirectionOutput, 1, true);
  EXPECT_FALSE(plug.IsChannelConnected(kDirectionOutput, 1));
  EXPECT_FALSE(plug.IsChannelConnected(7, 0));
}

TEST(IPlugVST3, ProcessorFacts)
{
  FakePlug plug;
  EXPECT_TRUE(plug.CanProcessSampleSize(kSampleSize32));
  EXPECT_TRUE(plug.CanProcessSampleSize(kSampleSize64));
  EXPECT_FALSE(plug.CanProcessSampleSize(2));
  EXPECT_EQ(plug.GetLatencySamples(), 0u);
  EXPECT_EQ(plug.GetTailSamples(), 0u);
  EXPECT_EQ(plug.SetActive(true), HostResult::Ok);
}

// ---- per-identifier parameter calls

TEST(IPlugVST3, GetParamNormalizedStaysInsideZeroToOne)
{
  // Values are written straight into the parameter to get past the limits of the setter. For
  // Power, 150 and -5 lie outside 0 to 100 and are clamped on reading, while 25 gives sqrt(25 /
  // 100) = 0.5.
  FakePlug plug;
  plug.GetParam(kPower)->value = 150.0;
  EXPECT_EQ(plug.GetParamNormalized(kPower), 1.0);
  plug.GetParam(kPower)->value = -5.0;
  EXPECT_EQ(plug.GetParamNormalized(kPower), 0.0);
  plug.GetParam(kPower)->value = 25.0;
  EXPECT_DOUBLE_EQ(plug.GetParamNormalized(kPower), 0.5);
  EXPECT_EQ(plug.GetParamNormalized(kPresetParamId), 0.0);
  // 11 is the first id past the plugin parameters. It reads as 0.0, so this call alone cannot tell
  // a host that an id is unknown.
  EXPECT_EQ(plug.GetParamNormalized(11), 0.0);
  EXPECT_EQ(plug.GetParamNormalized(kBypassParamId), 0.0);
  plug.SetBypassed(true);
  EXPECT_EQ(plug.GetParamNormalized(kBypassParamId), 1.0);
}

// Bypass and preset have ids but cannot be changed through this setter. A threshold of 0.5 becomes
// -40 + 40 * 0.5 = -20.
TEST(IPlugVST3, SetParamNormalizedOnlyStoresPluginParameters)
{
  FakePlug plug;
  EXPECT_EQ(plug.SetParamNormalized(kThreshold, 0.5), HostResult::Ok);
  EXPECT_EQ(plug.Value(kThreshold), -20.0);
  EXPECT_TRUE(plug.changed.empty());  // no hook: host changes reach it through process

  plug.SetBypassed(true);
  EXPECT_EQ(plug.SetParamNormalized(kBypassParamId, 0.5), HostResult::False);
  // The flag is on at this point, so a normalized 0.0 is the value that would visibly switch it
  // off if the call stored it.
  EXPECT_EQ(plug.SetParamNormalized(kBypassParamId, 0.0), HostResult::False);
  EXPECT_TRUE(plug.IsBypassed());
  EXPECT_EQ(plug.GetParamNormalized(kBypassParamId), 1.0);
  EXPECT_EQ(plug.SetParamNormalized(kPresetParamId, 0.7), HostResult::False);
  EXPECT_EQ(plug.SetParamNormalized(11, 0.5), HostResult::False);
  EXPECT_EQ(plug.CurrentPreset(), 0);
}

// Infinity is refused rather than capped, whereas a finite value that is too large is accepted and
// capped: 2.0 would map to 80 and ends at the maximum of 40. A stored NaN would spread into every
// later calculation with the parameter.
TEST(IPlugVST3, SetParamNormalizedRefusesNonFiniteValues)
{
  FakePlug plug;
  for (double bad : {kNaN, kInf, -kInf}) {
    EXPECT_EQ(plug.SetParamNormalized(kSlope, bad), HostResult::False);
    EXPECT_EQ(plug.Value(kSlope), 2.0);
  }
  EXPECT_EQ(plug.SetParamNormalized(kMakeupGain, 2.0), HostResult::Ok);
  EXPECT_EQ(plug.Value(kMakeupGain), 40.0);  // capped at max
}

TEST(IPlugVST3, DefaultNormalizedValueRestoresTheDefault)
{
  FakePlug plug;
  plug.Initialize(true);
  HostParamInfo power;
  plug.GetParameterInfo(2 + kPower, power);
  plug.SetParamNormalized(kPower, power.defaultNormalizedValue);
  // The squared curve turns sqrt(0.1) back into 10 with a little rounding error. The tolerance
  // allows for that, but would not hold if the normalized default passed through a float.
  EXPECT_NEAR(plug.Value(kPower), 10.0, 1e-12);
}

TEST(IPlugVST3, ConversionsGoThroughTheParameterOrPassThrough)
{
  FakePlug plug;
  EXPECT_DOUBLE_EQ(plug.NormalizedParamToPlain(kPower, 0.5), 25.0);
  EXPECT_DOUBLE_EQ(plug.NormalizedParamToPlain(kAttack, 0.5), 25.75);
  EXPECT_DOUBLE_EQ(plug.NormalizedParamToPlain(kSlope, 0.5), 26.125);
  EXPECT_DOUBLE_EQ(plug.NormalizedParamToPlain(kSoftness, 0.5), -3.0);
  EXPECT_DOUBLE_EQ(plug.PlainParamToNormalized(kPower, 25.0), 0.5);
  EXPECT_EQ(plug.PlainParamToNormalized(kPower, 500.0), 1.0);
  for (std::uint32_t id : {kPresetParamId, kBypassParamId, 11u}) {
    EXPECT_EQ(plug.PlainParamToNormalized(id, 0.3), 0.3) << id;
  }
  EXPECT_EQ(plug.NormalizedParamToPlain(kPresetParamId, 0.7), 0.7);
  EXPECT_EQ(plug.NormalizedParamToPlain(11, 0.7), 0.7);
}

// The switch point 0.5 belongs to the on side. NaN has to give 0, which a test of the form value
// >= 0.5 does because comparisons with NaN are false; turning it round to value < 0.5 would report
// bypass as on.
TEST(IPlugVST3, BypassNormalizedToPlainIsZeroOrOne)
{
  FakePlug plug;
  EXPECT_EQ(plug.NormalizedParamToPlain(kBypassParamId, 0.0), 0.0);
  EXPECT_EQ(plug.NormalizedParamToPlain(kBypassParamId, 0.49), 0.0);
  EXPECT_EQ(plug.NormalizedParamToPlain(kBypassParamId, 0.5), 1.0);
  EXPECT_EQ(plug.NormalizedParamToPlain(kBypassParamId, 1.0), 1.0);
  EXPECT_EQ(plug.NormalizedParamToPlain(kBypassParamId, 3.0), 1.0);
  EXPECT_EQ(plug.NormalizedParamToPlain(kBypassParamId, kNaN), 0.0);
}

struct StringByValueCase
{
  std::int32_t index;
  double normalized;
  const char16_t* text;
};

// The text is written one character at a time because a narrow stream cannot print char16_t
// strings as text. The cast keeps only plain ASCII intact, so case texts should stay within it.
void PrintTo(const StringByValueCase& c, std::ostream* os)
{
  *os << "parameter " << c.index << " at " << c.normalized << " -> \"";
  for (const char16_t* p = c.text; *p != 0; ++p) {
    *os << static_cast<char>(*p);
  }
  *os << '"';
}
class StringByValue : public ::testing::TestWithParam<StringByValueCase>
{};

TEST_P(StringByValue, ShowsThePlainValueWithoutUnits)
{
  const auto c = GetParam();
  FakePlug plug;
  std::u16string text;
  ASSERT_EQ(plug.GetParamStringByValue(static_cast<std::uint32_t>(c.index), c.normalized, text), HostResult::Ok);
  EXPECT_EQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, StringByValue,
    ::testing::Values(StringByValueCase{kPower, 0.5, u"25.0"}, StringByValueCase{kThreshold, 0.5, u"-20.0"},
                      StringByValueCase{kColor, 0.5, u"0.00"}, StringByValueCase{kQuality, 1.0, u"0.20"},
                      StringByValueCase{kMakeupGain, 0.3125, u"12.5"}, StringByValueCase{kDryWet, 0.0, u"0.00"}));

TEST(IPlugVST3, StringByValueRefusesPresetBypassAndUnknownIds)
{
  FakePlug plug;
  for (std::uint32_t id : {kPresetParamId, kBypassParamId, 11u}) {
    // Starting with a non-empty string shows that a refused call neither writes nor clears the
    // output.
    std::u16string text = u"untouched";
    EXPECT_EQ(plug.GetParamStringByValue(id, 0.5, text), HostResult::False);
    EXPECT_EQ(text, u"untouched");
  }
}

// The normalized field counts only when the expected result is Ok; for refused texts it is a
// filler.
struct ValueByStringCase
{
  std::uint32_t id;
  const char16_t* text;
  HostResult result;
  double normalized;
};

void PrintTo(const ValueByStringCase& c, std::ostream* os)
{
  *os << "parameter " << c.id << " reads \"";
  for (const char16_t* p = c.text; *p != 0; ++p) {
    *os << static_cast<char>(*p);
  }
  *os << "\" -> result " << static_cast<int>(c.result) << ", " << c.normalized;
}
class ValueByString : public ::testing::TestWithParam<ValueByStringCase>
{};

TEST_P(ValueByString, ReadsTheFirstNumber)
{
  const auto c = GetParam();
  FakePlug plug;
  // No case expects -123, so finding it afterwards proves that a refused text left the output
  // alone.
  double v = -123.0;
  ASSERT_EQ(plug.GetParamValueByString(c.id, c.text, v), c.result);
  if (c.result == HostResult::Ok) {
    EXPECT_DOUBLE_EQ(v, c.normalized);
  } else {
    EXPECT_EQ(v, -123.0);
  }
}

// Plugin parameters read the first number as a plain value, skip text before it, accept a decimal
// comma and clamp: "abc -12.5 dB" gives (-12.5 + 40) / 40 = 0.6875. The preset id takes its number
// as it is, without clamping, so "#3" yields 3.0. Bypass accepts just the lower-case words, not
// digits or capitals.
INSTANTIATE_TEST_SUITE_P(
    Examples, ValueByString,
    ::testing::Values(ValueByStringCase{kMakeupGain, u"12,5 dB", HostResult::Ok, 0.3125},
                      ValueByStringCase{kPower, u"25", HostResult::Ok, 0.5},
                      ValueByStringCase{kThreshold, u"abc -12.5 dB", HostResult::Ok, 0.6875},
                      ValueByStringCase{kThreshold, u"-100", HostResult::Ok, 0.0},  // clamped into the range
                      ValueByStringCase{kMakeupGain, u"99 dB", HostResult::Ok, 1.0},
                      ValueByStringCase{kMakeupGain, u"loud", HostResult::False, 0.0},
                      ValueByStringCase{kMakeupGain, u"", HostResult::False, 0.0},
                      ValueByStringCase{kPresetParamId, u"0.7", HostResult::Ok, 0.7},  // taken as normalised
                      ValueByStringCase{kPresetParamId, u"#3", HostResult::Ok, 3.0},
                      ValueByStringCase{kPresetParamId, u"none", HostResult::False, 0.0},
                      ValueByStringCase{kBypassParamId, u"on", HostResult::Ok, 1.0},
                      ValueByStringCase{kBypassParamId, u"off", HostResult::Ok, 0.0},
                      ValueByStringCase{kBypassParamId, u"On", HostResult::False, 0.0},
                      ValueByStringCase{kBypassParamId, u"1", HostResult::False, 0.0},
                      ValueByStringCase{11u, u"0.5", HostResult::False, 0.0}));

// ---- units and program lists

TEST(IPlugVST3, OneRootUnitWithoutProgramList)
{
  FakePlug plug;
  EXPECT_EQ(plug.GetUnitCount(), 1);
  EXPECT_EQ(plug.GetSelectedUnit(), 0);
  HostUnitInfo unit;
  ASSERT_EQ(plug.GetUnitInfo(0, unit), HostResult::Ok);
  EXPECT_EQ(unit.id, 0);
  EXPECT_EQ(unit.parentUnitId, -1);
  EXPECT_EQ(unit.name, u"Root Unit");
  EXPECT_EQ(unit.programListId, -1);
  EXPECT_EQ(plug.GetUnitInfo(1, unit), HostResult::False);
}

// A host that asks for list 0 gets an answer even though the count is 0. The list id is the same
// number as the preset parameter's id.
TEST(IPlugVST3, ProgramListAnswersAlthoughNoneIsAnnounced)
{
  FakePlug plug;
  EXPECT_EQ(plug.GetProgramListCount(), 0);
  HostProgramListInfo list;
  ASSERT_EQ(plug.GetProgramListInfo(0, list), HostResult::Ok);
  EXPECT_EQ(list.id, 0x70727374);
  EXPECT_EQ(list.programCount, 2);
  EXPECT_EQ(list.name, u"Factory Presets");
  EXPECT_EQ(plug.GetProgramListInfo(1, list), HostResult::False);

  const std::int32_t listId = static_cast<std::int32_t>(kPresetParamId);
  std::u16string name;
  ASSERT_EQ(plug.GetProgramName(listId, 0, name), HostResult::Ok);
  EXPECT_EQ(name, u"Serial Expansion");
  ASSERT_EQ(plug.GetProgramName(listId, 1, name), HostResult::Ok);
  EXPECT_EQ(name, u"Parallel Expansion");
  // A program index outside 0 to 1 still returns Ok but empties the name, so callers must look at
  // the text and not just the result. The string starts as "x" to make the clearing visible. A
  // wrong list id, by contrast, returns False.
  for (std::int32_t outside : {5, 2, -1}) {
    std::u16string outsideName(1, u'x');
    EXPECT_EQ(plug.GetProgramName(listId, outside, outsideName), HostResult::Ok);
    EXPECT_EQ(outsideName, u"");
  }
  EXPECT_EQ(plug.GetProgramName(0, 0, name), HostResult::False);
}

}  // namespace
