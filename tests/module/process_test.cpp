// The processing call through the built bundle: parameter queues, bypass, buses, presets,
// set-up, the hardened edge cases, and renders compared with the plug-in object itself.

#include "bundle_fixture.h"
#include "hosting/parameter_changes.h"
#include "tests/support/host_call.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Vexa::hosting {

// Found by argument-dependent lookup when the test log prints a Precision parameter.
inline void PrintTo(Precision p, std::ostream* os) { *os << (p == Precision::Float64 ? "64-bit" : "32-bit"); }

}  // namespace Vexa::hosting

namespace Vexa::test {
namespace {

using hosting::Precision;

constexpr double kRate = 48000;
// Values queued or read under these identifiers are normalised to 0..1 rather than given in dB or
// per cent: a threshold of 0.5, for instance, is -20 dB in the render test below.
constexpr vst3::ParamID kThreshold = 3;
constexpr vst3::ParamID kDryWet = 10;

std::string Name(Precision p) { return p == Precision::Float64 ? "Float64" : "Float32"; }

// Passes each value through float and back when the precision is Float32, so a signal held in
// doubles carries exactly what a 32-bit host buffer can hold. 0.1 comes back as about
// 0.1000000015. Without this step the exact comparisons below would fail on rounding alone.
// Float64 input is returned unchanged.
std::vector<double> Rounded(std::vector<double> x, Precision p)
{
  if (p == Precision::Float32) {
    for (double& v : x) {
      v = static_cast<float>(v);
    }
  }
  return x;
}

// Both points, at offsets 0 and 100, fall inside the 128-frame block, so the value read afterwards
// shows which of them the parameter ended on: 0.9, not 0.2.
TEST(ModuleProcess, QueueAppliesOnlyItsLastPoint)
{
  auto plugin = NewInstance();
  plugin->setup(kRate, 256, Precision::Float64);
  plugin->queue_change(kThreshold, 0.2, 0);
  plugin->queue_change(kThreshold, 0.9, 100);
  ASSERT_EQ(plugin->process_block(128), vst3::kResultOk);
  EXPECT_NEAR(plugin->normalized(kThreshold), 0.9, 1e-12);
}

TEST(ModuleProcess, IgnoresUnknownIdentifiersAndNonFiniteValues)
{
  auto plugin = NewInstance();
  plugin->setup(kRate, 256, Precision::Float64);
  // The snapshot is taken after set-up and before anything is queued, so a difference at the end
  // can only come from the four changes.
  const auto before = plugin->component_state();
  plugin->queue_change(11, 0.5);
  plugin->queue_change(0x12345678, 0.5);
  // NaN is sent to identifiers that do exist, an ordinary parameter and the bypass switch, because
  // here the value has to be refused rather than the identifier.
  plugin->queue_change(kThreshold, std::nan(""));
  plugin->queue_change(kBypassParamId, std::nan(""));
  ASSERT_EQ(plugin->process_block(64), vst3::kResultOk);
  EXPECT_EQ(plugin->component_state(), before);
}

struct BypassCase
{
  // The queued value and the state expected from it are kept apart because the switch point is
  // part of the test: 0.5 exactly is still off, 0.5001 is on.
  Precision precision;
  double value;
  bool on;
};

void PrintTo(const BypassCase& c, std::ostream* os)
{
  *os << Name(c.precision) << ", bypass " << c.value << (c.on ? " (on)" : " (off)");
}

class ModuleProcessBypass : public ::testing::TestWithParam<BypassCase>
{};

TEST_P(ModuleProcessBypass, OnCopiesInputToOutputSampleForSample)
{
  const auto [precision, value, on] = GetParam();
  auto plugin = NewInstance();
  plugin->setup(kRate, 512, precision);
  plugin->queue_change(kBypassParamId, value);
  // The input is rounded first because a 32-bit instance can only receive floats; a
  // sample-for-sample copy could not equal the unrounded doubles.
  const auto input = Rounded(hosting::make_test_signal(8192, kRate), precision);
  const auto output = Render(*plugin, input, 512);
  // The parameter reads back as exactly 0 or 1, not as the queued value: 0.5001 is stored as 1.0
  // and 0.5 as 0.0.
  EXPECT_EQ(plugin->normalized(kBypassParamId), on ? 1.0 : 0.0);
  if (on) {
    EXPECT_EQ(output, input);
  } else {
    // Guards the other half of the test: if the plug-in passed its input through anyway, the
    // equality in the bypassed case would prove nothing.
    EXPECT_NE(output, input);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, ModuleProcessBypass,
                         ::testing::Values(BypassCase{Precision::Float64, 0.5, false},
                                           BypassCase{Precision::Float64, 0.5001, true},
                                           BypassCase{Precision::Float32, 0.5, false},
                                           BypassCase{Precision::Float32, 0.5001, true}),
                         [](const auto& info) { return Name(info.param.precision) + (info.param.on ? "On" : "Off"); });

class ModuleProcessPrecision : public ::testing::TestWithParam<Precision>
{};

TEST_P(ModuleProcessPrecision, InactiveOutputBusLeavesTheHostArrayUntouched)
{
  auto plugin = NewInstance();
  plugin->setup(kRate, 256, GetParam());
  // The last argument is the state, so 0 switches the main output bus off. This comes after
  // set-up, and the buffers are still handed over with the call.
  ASSERT_EQ(plugin->component()->activateBus(vst3::kAudio, vst3::kOutput, 0, 0), vst3::kResultOk);
  const auto signal = hosting::make_test_signal(256, kRate);
  if (GetParam() == Precision::Float32) {
    std::copy(signal.begin(), signal.end(), plugin->input32(0, 0).begin());
    // 7.0 marks samples the plug-in has not written. Zero would not do, since a plug-in that
    // cleared its output would then look like one that left it alone.
    std::fill(plugin->output32(0, 0).begin(), plugin->output32(0, 0).end(), 7.0f);
  } else {
    std::copy(signal.begin(), signal.end(), plugin->input64(0, 0).begin());
    std::fill(plugin->output64(0, 0).begin(), plugin->output64(0, 0).end(), 7.0);
  }
  ASSERT_EQ(plugin->process_block(256), vst3::kResultOk);
  if (GetParam() == Precision::Float32) {
    EXPECT_THAT(plugin->output32(0, 0), ::testing::Each(7.0f));
  } else {
    EXPECT_THAT(plugin->output64(0, 0), ::testing::Each(7.0));
  }
}

TEST_P(ModuleProcessPrecision, ZeroFramesApplyParameterChangesWithOrWithoutBuffers)
{
  auto plugin = NewInstance();
  plugin->setup(kRate, 256, GetParam());
  plugin->queue_change(kThreshold, 0.25);
  ASSERT_EQ(plugin->process_block(0), vst3::kResultOk);
  EXPECT_NEAR(plugin->normalized(kThreshold), 0.25, 1e-12);

  // A flush without any bus.
  plugin->queue_change(kThreshold, 0.75);
  // The prepared structure is edited and passed to process directly, so the call really carries no
  // buses: counts of zero as well as null arrays. The second value, 0.75, differs from the 0.25
  // applied above, so a flush that did nothing would be noticed.
  vst3::ProcessData& data = plugin->prepare(0);
  data.numInputs = 0;
  data.numOutputs = 0;
  data.inputs = nullptr;
  data.outputs = nullptr;
  ASSERT_EQ(plugin->processor()->process(&data), vst3::kResultOk);
  EXPECT_NEAR(plugin->normalized(kThreshold), 0.75, 1e-12);
}

TEST_P(ModuleProcessPrecision, CallOfAnotherSampleSizeTouchesNoAudio)
{
  auto plugin = NewInstance();
  plugin->setup(kRate, 256, GetParam());
  // Outputs of both widths are marked, because a call whose sample size disagrees with the set-up
  // could go wrong by writing to either of them.
  std::fill(plugin->output64(0, 0).begin(), plugin->output64(0, 0).end(), 7.0);
  std::fill(plugin->output32(0, 0).begin(), plugin->output32(0, 0).end(), 7.0f);
  plugin->queue_change(kThreshold, 0.25);
  vst3::ProcessData& data = plugin->prepare(256);
  // Announces the opposite of what set-up agreed on: an instance set up for 64-bit gets a 32-bit
  // call and the reverse. The call is still expected to return kResultOk.
  data.symbolicSampleSize = GetParam() == Precision::Float64 ? vst3::kSample32 : vst3::kSample64;
  ASSERT_EQ(plugin->processor()->process(&data), vst3::kResultOk);
  EXPECT_THAT(plugin->output64(0, 0), ::testing::Each(7.0));
  EXPECT_THAT(plugin->output32(0, 0), ::testing::Each(7.0f));
  EXPECT_NEAR(plugin->normalized(kThreshold), 0.25, 1e-12);  // changes still apply
}

TEST_P(ModuleProcessPrecision, SetupTurnsBypassOff)
{
  auto plugin = NewInstance();
  plugin->setup(kRate, 256, GetParam());
  plugin->queue_change(kBypassParamId, 1.0);
  plugin->process_block(0);
  // Confirms that the zero-frame call switched bypass on; otherwise the 0.0 after the second
  // set-up could simply be the value it had from the start.
  ASSERT_EQ(plugin->normalized(kBypassParamId), 1.0);
  plugin->setup(kRate, 256, GetParam());
  EXPECT_EQ(plugin->normalized(kBypassParamId), 0.0);
}

// Before any set-up the call applies its changes and leaves the host's buffers alone.
TEST_P(ModuleProcessPrecision, BeforeSetupTouchesNoAudio)
{
  auto plugin = NewInstance();
  // HostCall brings its own buffers, so no set-up is needed to size them. The checks below count
  // on its outputs starting at 7.0 when no fill value is passed.
  HostCall host(std::vector<double>(64, 0.5), GetParam() == Precision::Float64 ? vst3::kSample64 : vst3::kSample32);
  host.changes->add(kThreshold, 0.25);
  ASSERT_EQ(plugin->processor()->process(&host.data), vst3::kResultOk);
  EXPECT_THAT(host.out64, ::testing::Each(7.0));
  EXPECT_THAT(host.out32, ::testing::Each(7.0f));
  EXPECT_NEAR(plugin->normalized(kThreshold), 0.25, 1e-12);
}

// A call longer than the announced block size runs as consecutive legal chunks: the
// result equals the same signal handed over in legal blocks, every frame processed.
TEST_P(ModuleProcessPrecision, OversizedCallEqualsLegalBlocks)
{
  const Precision precision = GetParam();
  constexpr std::int32_t kBlock = 256;
  constexpr std::int32_t kFrames = 1000;
  DirectTintrel reference(kRate);
  auto plugin = NewInstance();
  // Both renders and the reference have to compute the gain in the same way to match exactly, so
  // the test first waits until no table rebuild is in progress.
  WaitForSettledTable(*plugin, kRate, kBlock, precision);

  const auto input = Rounded(hosting::make_test_signal(kFrames, kRate), precision);
  // Any frame the oversized call skipped would keep its 7.0 and break the comparison. With 1000
  // frames and a limit of 256, the chunks are 256, 256, 256 and 232.
  std::vector<double> oversized(kFrames, 7.0);
  {
    std::vector<double> in = input;
    std::vector<float> in32(input.begin(), input.end()), out32(kFrames, 7.0f);
    // Prepared at the legal length, then raised to 1000 frames. The buffers are replaced by local
    // ones of the full length, since the instance was set up for blocks of 256 only.
    vst3::ProcessData& data = plugin->prepare(kBlock);
    data.numSamples = kFrames;
    // The bus is mono, so the address of a single channel pointer serves as its whole pointer
    // array. These locals must outlive the process call.
    double* in64p = in.data();
    double* out64p = oversized.data();
    float* in32p = in32.data();
    float* out32p = out32.data();
    if (precision == Precision::Float64) {
      data.inputs[0].channelBuffers64 = &in64p;
      data.outputs[0].channelBuffers64 = &out64p;
    } else {
      data.inputs[0].channelBuffers32 = &in32p;
      data.outputs[0].channelBuffers32 = &out32p;
    }
    ASSERT_EQ(plugin->processor()->process(&data), vst3::kResultOk);
    if (precision == Precision::Float32) {
      std::copy(out32.begin(), out32.end(), oversized.begin());
    }
  }
  // A second set-up puts the instance back to its starting state. Without it the legal blocks
  // would continue from the envelope and filter history of the oversized call and could differ
  // from it.
  plugin->setup(kRate, kBlock, precision);
  const auto legal = Render(*plugin, input, kBlock);
  EXPECT_EQ(oversized, legal);

  reference.Reset();
  EXPECT_EQ(legal, Rounded(reference.Render(input, kBlock), precision));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ModuleProcessPrecision, ::testing::Values(Precision::Float64, Precision::Float32),
                         [](const auto& info) { return Name(info.param); });

// ---- missing buffers

enum class Missing { InputBuses, InputArray, InputPointer, OutputBuses, OutputArray, OutputPointer };

struct MissingCase
{
  Missing what;
  Precision precision;
};

void PrintTo(const MissingCase& c, std::ostream* os)
{
  // Indexed by the value of the enumerator, so the order must follow Missing exactly. The same
  // holds for the table in MissingName.
  static const char* names[] = {"input buses",  "input array",  "input pointer",
                                "output buses", "output array", "output pointer"};
  *os << Name(c.precision) << ", missing " << names[static_cast<int>(c.what)];
}

class ModuleProcessMissingBuffer : public ::testing::TestWithParam<MissingCase>
{};

// A bus, pointer array or channel pointer that is missing is a disconnected channel: it is
// never dereferenced, the changes still apply and a disconnected input reads silence.
TEST_P(ModuleProcessMissingBuffer, IsADisconnectedChannel)
{
  const auto [what, precision] = GetParam();
  const bool wide = precision == Precision::Float64;
  auto plugin = NewInstance();
  plugin->setup(kRate, 256, precision);
  const auto signal = hosting::make_test_signal(256, kRate);
  // Both widths get the signal and the 7.0 marks, whichever one runs, so the set-up is the same
  // for all cases and the checks can also look at the width not in use.
  std::copy(signal.begin(), signal.end(), plugin->input64(0, 0).begin());
  std::copy(signal.begin(), signal.end(), plugin->input32(0, 0).begin());
  std::fill(plugin->output64(0, 0).begin(), plugin->output64(0, 0).end(), 7.0);
  std::fill(plugin->output32(0, 0).begin(), plugin->output32(0, 0).end(), 7.0f);
  plugin->queue_change(kThreshold, 0.25);

  vst3::ProcessData& data = plugin->prepare(256);
  auto clearArray = [wide](vst3::AudioBusBuffers& bus) {
    if (wide) {
      bus.channelBuffers64 = nullptr;
    } else {
      bus.channelBuffers32 = nullptr;
    }
  };
  // Clears the entry inside the pointer array and leaves the array itself in place, whereas
  // clearArray removes the array from the bus. The plug-in has to test both levels before it reads
  // a sample.
  auto clearPointer = [wide](vst3::AudioBusBuffers& bus) {
    if (wide) {
      bus.channelBuffers64[0] = nullptr;
    } else {
      bus.channelBuffers32[0] = nullptr;
    }
  };
  switch (what) {
    case Missing::InputBuses: data.inputs = nullptr; break;  // numInputs stays 1
    case Missing::InputArray: clearArray(data.inputs[0]); break;
    case Missing::InputPointer: clearPointer(data.inputs[0]); break;
    case Missing::OutputBuses: data.outputs = nullptr; break;
    case Missing::OutputArray: clearArray(data.outputs[0]); break;
    case Missing::OutputPointer: clearPointer(data.outputs[0]); break;
  }
  ASSERT_EQ(plugin->processor()->process(&data), vst3::kResultOk);
  EXPECT_NEAR(plugin->normalized(kThreshold), 0.25, 1e-12);

  const bool inputMissing = what == Missing::InputBuses || what == Missing::InputArray || what == Missing::InputPointer;
  if (inputMissing) {
    // Silence in, silence out.
    if (wide) {
      // The output is connected here, so it must be written: the 7.0 marks give way to zeros,
      // which also shows that the real signal in the host's input buffer was not picked up.
      EXPECT_THAT(plugin->output64(0, 0), ::testing::Each(0.0));
    } else {
      EXPECT_THAT(plugin->output32(0, 0), ::testing::Each(0.0f));
    }
  } else {
    // With the output disconnected there is nowhere to write, so the buffers that the call no
    // longer points to must keep their marks in both widths.
    EXPECT_THAT(plugin->output64(0, 0), ::testing::Each(7.0));
    EXPECT_THAT(plugin->output32(0, 0), ::testing::Each(7.0f));
  }
}

// Crosses the two precisions with the six kinds of missing buffer, which gives 12 cases.
std::vector<MissingCase> AllMissingCases()
{
  std::vector<MissingCase> cases;
  for (Precision p : {Precision::Float64, Precision::Float32}) {
    for (Missing m : {Missing::InputBuses, Missing::InputArray, Missing::InputPointer, Missing::OutputBuses,
                      Missing::OutputArray, Missing::OutputPointer}) {
      cases.push_back({m, p});
    }
  }
  return cases;
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, hence the spelling without spaces, such as Float32OutputArray, next to the readable one
// in PrintTo.
std::string MissingName(const ::testing::TestParamInfo<MissingCase>& info)
{
  static const char* names[] = {"InputBuses",  "InputArray",  "InputPointer",
                                "OutputBuses", "OutputArray", "OutputPointer"};
  return Name(info.param.precision) + names[static_cast<int>(info.param.what)];
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleProcessMissingBuffer, ::testing::ValuesIn(AllMissingCases()), MissingName);

// ---- presets

TEST(ModuleProcess, PresetChangeRecallsTheSlotOfTwiceTheValue)
{
  auto plugin = NewInstance();
  plugin->setup(kRate, 256, Precision::Float64);
  const struct
  {
    double value;
    double dryWet;  // normalised Dry/Wet afterwards
  } steps[] = {
      {0.5, 0.5},     // slot 1, "Parallel Expansion"
      {1.0, 0.5},     // slot 2 does not exist: nothing changes
      {0.0, 1.0},     // slot 0, "Serial Expansion"
      {0.75, 0.5},    // slot 1
      {0.4999, 1.0},  // slot 0
  };
  // The steps share one instance and their order matters: 1.0 can show that nothing changes only
  // because slot 1 was recalled just before. The slot is twice the value rounded down, so 0.75
  // gives 1.5 and slot 1, and 0.4999 gives 0.9998 and slot 0.
  for (const auto& step : steps) {
    plugin->queue_change(kPresetParamId, step.value);
    ASSERT_EQ(plugin->process_block(0), vst3::kResultOk);
    EXPECT_EQ(plugin->normalized(kDryWet), step.dryWet) << step.value;
    EXPECT_EQ(plugin->normalized(5), 1.0) << step.value;  // Softness clamped to its maximum
  }
}

// ---- renders

TEST_P(ModuleProcessPrecision, RenderEqualsTheObjectItself)
{
  const Precision precision = GetParam();
  DirectTintrel reference(kRate);
  reference.Change(kThreshold, 0.5);  // -20 dB: the quieter steps of the signal are expanded
  auto plugin = NewInstance();
  plugin->setup(kRate, 512, precision);
  plugin->queue_change(kThreshold, 0.5);
  // A zero-frame call applies the queued threshold before any audio runs, so that the wait that
  // follows sees the instance with its final settings.
  plugin->process_block(0);
  WaitForSettledTable(*plugin, kRate, 512, precision);

  const auto signal = hosting::make_test_signal(static_cast<std::size_t>(2 * kRate), kRate);
  const auto input = Rounded(signal, precision);
  const auto output = Render(*plugin, input, 512);
  // The comparison relies on Reset clearing the running state while keeping the threshold set
  // above.
  reference.Reset();
  const auto expected = reference.Render(input, 512);
  if (precision == Precision::Float64) {
    EXPECT_EQ(output, expected);  // bit for bit
  } else {
    // Equality after one rounding means that the 32-bit call computes in double precision and
    // rounds only its result.
    EXPECT_EQ(output, Rounded(expected, precision));
    reference.Reset();
    const auto exact = reference.Render(signal, 512);
    // This reference gets the unrounded signal, so the tolerance covers the rounding of input and
    // output together.
    EXPECT_THAT(output, ::testing::Pointwise(::testing::DoubleNear(1e-6), exact));
  }
  EXPECT_NE(output, input);  // the expander did work
}

}  // namespace
}  // namespace Vexa::test
