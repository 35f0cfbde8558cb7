// The module's three classes through the built bundle, as a DAW drives them: the stereo and
// side-chain classes against the mono one bit for bit where they must agree, their buses
// and arrangements, a state shared by all three, and what a careless host gets.

#include "bundle_fixture.h"
#include "hosting/test_signal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace Vexa::test {
namespace {

using hosting::Plugin;
using hosting::Precision;
using Channels = std::vector<std::vector<double>>;

constexpr double kRate = 48000;
// AnActiveSideChainWithoutBuffersKeysFromTheMainInput copies and compares whole blocks of this
// size, so its signal has to be a multiple of it. RenderBuses copes with a shorter last block.
constexpr vst3::int32 kBlock = 500;
constexpr vst3::ParamID kThresholdId = 3;
constexpr const char* kStereo = "VexaTintrel Stereo";
constexpr const char* kSidechain = "VexaTintrel Sidechain";

// Offline, so every block reads a finished gain table and renders repeat bit for bit; the
// threshold at -30 dB (normalised 0.25) puts the test signal on both sides of it.
hosting::ProcessConfig Offline(Precision precision)
{
  hosting::ProcessConfig config;
  config.sample_rate = kRate;
  config.max_block = kBlock;
  config.precision = precision;
  config.process_mode = vst3::kOffline;
  return config;
}

std::unique_ptr<Plugin> Instance(const char* className, const hosting::ProcessConfig& config)
{
  auto plugin = std::make_unique<Plugin>(Bundle(), className == nullptr ? "" : className);
  // Set before the first block is processed, so the whole render, from frame 0, is made at one
  // threshold and two instances can be compared sample by sample.
  plugin->set_parameter(kThresholdId, 0.25);
  plugin->setup(config);
  return plugin;
}

// Each main channel into input bus 0, each key channel into bus 1 (when given); the main
// output channels back.
Channels RenderBuses(Plugin& plugin, const Channels& main, const Channels& key)
{
  const bool wide = plugin.config().precision == Precision::Float64;
  // The channel count comes from the plug-in, the length from main[0]. So main needs at least one
  // channel, and each other channel passed in, the key's included, must be at least as long as
  // main[0].
  Channels out(static_cast<std::size_t>(plugin.output_channels(0)), std::vector<double>(main[0].size()));
  for (std::size_t at = 0; at < main[0].size(); at += kBlock) {
    // The last block takes what is left: 1200 frames go through as 500, 500 and 200.
    const auto n = static_cast<vst3::int32>(std::min<std::size_t>(kBlock, main[0].size() - at));
    const auto feed = [&](vst3::int32 bus, const Channels& signal) {
      for (vst3::int32 c = 0; c < plugin.input_channels(bus); ++c) {
        // A signal with fewer channels than the bus repeats its last one: with one channel on a
        // stereo bus, c = 1 gives min(1, 0) = 0. An empty signal would wrap size() - 1 round to a
        // huge index, which is why an empty key is not fed at all.
        const std::vector<double>& from = signal[std::min<std::size_t>(c, signal.size() - 1)];
        for (vst3::int32 i = 0; i < n; ++i) {
          if (wide) {
            plugin.input64(bus, c)[i] = from[at + i];
          } else {
            plugin.input32(bus, c)[i] = static_cast<float>(from[at + i]);
          }
        }
      }
    };
    feed(0, main);
    if (!key.empty()) {
      feed(1, key);
    }
    plugin.process_block(n);
    for (std::size_t c = 0; c < out.size(); ++c) {
      for (vst3::int32 i = 0; i < n; ++i) {
        // Float output widens to double without rounding, so a bit comparison of the doubles is as
        // strict as one of the floats.
        out[c][at + i] = wide ? plugin.output64(0, static_cast<vst3::int32>(c))[i]
                              : plugin.output32(0, static_cast<vst3::int32>(c))[i];
      }
    }
  }
  return out;
}

// Stricter than comparing with ==: +0.0 and -0.0 count as different, while two NaNs with the same
// bits count as equal.
bool BitIdentical(const std::vector<double>& a, const std::vector<double>& b)
{
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) {
      return false;
    }
  }
  return true;
}

class ModuleClassesRender : public ::testing::TestWithParam<Precision>
{
protected:
  const std::vector<double> signal = hosting::make_test_signal(24000, kRate);
  const std::vector<double> right = hosting::make_test_signal(24000 + 7000, kRate);  // longer, then cut
  // Each call renders on a new instance, so nothing carries over from an earlier render. The
  // temporary instance lives until the end of the full expression, which covers the whole
  // RenderBuses call.
  Channels Mono() { return RenderBuses(*Instance(nullptr, Offline(GetParam())), {signal}, {}); }
};

TEST_P(ModuleClassesRender, StereoWithEqualChannelsIsTheMonoClassBitForBit)
{
  const Channels mono = Mono();
  const Channels stereo = RenderBuses(*Instance(kStereo, Offline(GetParam())), {signal, signal}, {});
  ASSERT_EQ(stereo.size(), 2u);
  EXPECT_TRUE(BitIdentical(stereo[0], mono[0]));
  EXPECT_TRUE(BitIdentical(stereo[1], mono[0]));
}

// Compares three set-ups with the mono class or with the unkeyed stereo class: the side-chain on
// and fed the main input, the side-chain fed but left off, and a stereo pair keyed by itself.
TEST_P(ModuleClassesRender, SideChainFedTheMainInputIsTheSameAsNone)
{
  hosting::ProcessConfig keyed = Offline(GetParam());
  // This flag is what separates the keyed set-up from the unkeyed one; everything else in the two
  // configurations is the same.
  keyed.activate_aux_buses = true;
  const Channels mono = Mono();
  const Channels sidechain = RenderBuses(*Instance(kSidechain, keyed), {signal}, {signal});
  EXPECT_TRUE(BitIdentical(sidechain[0], mono[0]));
  const Channels unkeyed = RenderBuses(*Instance(kSidechain, Offline(GetParam())), {signal}, {signal});
  EXPECT_TRUE(BitIdentical(unkeyed[0], mono[0]));

  // Cut to 24000 frames to match the length RenderBuses takes from main[0]. With a second channel
  // of its own, the stereo check no longer rests on equal channels.
  std::vector<double> other(right.begin(), right.begin() + 24000);
  const Channels stereoUnkeyed = RenderBuses(*Instance(kStereo, Offline(GetParam())), {signal, other}, {});
  const Channels stereoKeyed = RenderBuses(*Instance(kStereo, keyed), {signal, other}, {signal, other});
  EXPECT_TRUE(BitIdentical(stereoKeyed[0], stereoUnkeyed[0]));
  EXPECT_TRUE(BitIdentical(stereoKeyed[1], stereoUnkeyed[1]));
}

// The side-chain bus switched on with nothing in it: the key is that silence, so the quiet
// passages are turned down further than with the main input as the key.
TEST_P(ModuleClassesRender, ASilentSideChainKeysTheMainInputDown)
{
  hosting::ProcessConfig keyed = Offline(GetParam());
  keyed.activate_aux_buses = true;
  const Channels mono = Mono();
  // The key is one channel of 24000 zeros, passed explicitly because an empty Channels would leave
  // bus 1 unwritten.
  const Channels silent = RenderBuses(*Instance(kSidechain, keyed), {signal}, {std::vector<double>(signal.size())});
  double keyedEnergy = 0, monoEnergy = 0;
  for (std::size_t i = 0; i < signal.size(); ++i) {
    keyedEnergy += silent[0][i] * silent[0][i];
    monoEnergy += mono[0][i] * mono[0][i];
  }
  // A hundredth of the summed squares is 20 dB, so over the whole signal the silent key must lower
  // the output by more than that.
  EXPECT_LT(keyedEnergy, 0.01 * monoEnergy);
}

TEST_P(ModuleClassesRender, StereoArrangedAsMonoIsTheMonoClass)
{
  hosting::ProcessConfig config = Offline(GetParam());
  // One entry for each input bus, the main input first and the side-chain second; the output has a
  // single bus.
  config.input_arrangements = {kSpeakerArrMono, kSpeakerArrMono};
  config.output_arrangements = {kSpeakerArrMono};
  // Built by hand rather than through Instance(), which drops the result of setup; here the answer
  // to the arrangement request is itself checked.
  auto plugin = std::make_unique<Plugin>(Bundle(), kStereo);
  plugin->set_parameter(kThresholdId, 0.25);
  EXPECT_EQ(plugin->setup(config).bus_arrangements, vst3::kResultOk);
  ASSERT_EQ(plugin->input_channels(0), 1);
  ASSERT_EQ(plugin->output_channels(0), 1);
  // The side-chain bus takes the mono arrangement too, although this set-up does not switch it on.
  EXPECT_EQ(plugin->input_channels(1), 1);
  EXPECT_TRUE(BitIdentical(RenderBuses(*plugin, {signal}, {})[0], Mono()[0]));
}

// The lambda supplies the last part of each test's name, so a failure reads ".../Float32" instead
// of a bare index.
INSTANTIATE_TEST_SUITE_P(Precisions, ModuleClassesRender, ::testing::Values(Precision::Float64, Precision::Float32),
                         [](const auto& info) { return info.param == Precision::Float64 ? "Float64" : "Float32"; });

TEST(ModuleClasses, BusesAsAHostSeesThem)
{
  struct Expected
  {
    const char* name;
    vst3::int32 inputBuses;
    vst3::int32 mainChannels;
    vst3::int32 auxChannels;
  };
  for (const Expected& e :
       {Expected{"VexaTintrel", 1, 1, 0}, Expected{kStereo, 2, 2, 2}, Expected{kSidechain, 2, 1, 1}}) {
    Plugin plugin(Bundle(), e.name);
    const auto ins = plugin.buses(vst3::kAudio, vst3::kInput);
    const auto outs = plugin.buses(vst3::kAudio, vst3::kOutput);
    // ASSERT rather than EXPECT, because the checks below index ins[0] and, for two buses, ins[1].
    ASSERT_EQ(static_cast<vst3::int32>(ins.size()), e.inputBuses) << e.name;
    ASSERT_EQ(outs.size(), 1u) << e.name;
    EXPECT_EQ(ins[0].name, "Main Input");
    EXPECT_EQ(ins[0].channels, e.mainChannels) << e.name;
    EXPECT_EQ(outs[0].channels, e.mainChannels) << e.name;
    // The whole flag word is compared, so an extra flag on the main input would fail as well.
    EXPECT_EQ(ins[0].flags, vst3::BusInfo::kDefaultActive);
    if (e.inputBuses == 2) {
      EXPECT_EQ(ins[1].name, "Sidechain");
      EXPECT_EQ(ins[1].bus_type, vst3::kAux);
      EXPECT_EQ(ins[1].flags, 0u) << "not default-active";
      EXPECT_EQ(ins[1].channels, e.auxChannels) << e.name;
    }
  }
}

TEST(ModuleClasses, StereoRefusesOtherLayoutsAndAnyChangeWhileActive)
{
  Plugin plugin(Bundle(), kStereo);
  vst3::SpeakerArrangement stereo[] = {kSpeakerArrStereo, kSpeakerArrStereo};
  vst3::SpeakerArrangement mono[] = {kSpeakerArrMono, kSpeakerArrMono};
  // Speaker arrangements are bit masks with one bit for each speaker, so 0x7 means three channels.
  vst3::SpeakerArrangement three[] = {0x7, 0x7};
  EXPECT_EQ(plugin.processor()->setBusArrangements(three, 2, three, 1), vst3::kResultFalse);
  // Mono inputs with a stereo output: each layout is accepted when used throughout, but the
  // mixture is refused. The instance is not yet active here, so the layout itself is the reason.
  EXPECT_EQ(plugin.processor()->setBusArrangements(mono, 2, stereo, 1), vst3::kResultFalse);
  plugin.setup(Offline(Precision::Float64));  // active from here on
  // The all-mono layout that StereoArrangedAsMonoIsTheMonoClass gets accepted during set-up is
  // refused here because the instance is active.
  EXPECT_EQ(plugin.processor()->setBusArrangements(mono, 2, mono, 1), vst3::kResultFalse);
  vst3::SpeakerArrangement now = 0;
  EXPECT_EQ(plugin.processor()->getBusArrangement(vst3::kInput, 0, &now), vst3::kResultOk);
  EXPECT_EQ(now, kSpeakerArrStereo);
  // Asking for the arrangement already in use succeeds even while active, so a host may repeat its
  // request without stopping the plug-in.
  EXPECT_EQ(plugin.processor()->setBusArrangements(stereo, 2, stereo, 1), vst3::kResultOk);
}

// A preset or a project saved with one class loads into the others: the same 92 bytes.
TEST(ModuleClasses, OneStateForAllThree)
{
  Plugin mono(Bundle(), "VexaTintrel");
  mono.set_parameter(kThresholdId, 0.25);
  mono.set_parameter(10, 0.7);
  mono.setup(Offline(Precision::Float64));
  // VST 3 hands parameter changes to the processor with a process call, so a short block runs
  // before the state is read.
  mono.process_block(16);
  const std::vector<std::uint8_t> state = mono.component_state();
  ASSERT_EQ(state.size(), 92u);
  for (const char* name : {kStereo, kSidechain}) {
    Plugin other(Bundle(), name);
    other.set_component_state(state);
    EXPECT_EQ(other.component_state(), state) << name;
    // Matching bytes alone would not show that the loaded state reached the parameters, so one
    // changed value is read back as well.
    EXPECT_NEAR(other.normalized(10), 0.7, 1e-12) << name;
  }
}

// The side-chain switched on but handed no buffers, or fewer channels than its
// arrangement: the main input keys the block, as with the side-chain off.
TEST(ModuleClasses, AnActiveSideChainWithoutBuffersKeysFromTheMainInput)
{
  // Exactly four blocks, so each copy_n below can move a full kBlock without running past the end.
  const std::vector<double> signal = hosting::make_test_signal(4 * kBlock, kRate);
  hosting::ProcessConfig keyed = Offline(Precision::Float64);
  keyed.activate_aux_buses = true;
  const Channels expected = RenderBuses(*Instance(kStereo, Offline(Precision::Float64)), {signal, signal}, {});
  // Each value of how breaks the side-chain in a different way, on a new instance, and the output
  // must still match the render with the side-chain off.
  for (int how = 0; how < 3; ++how) {
    auto plugin = Instance(kStereo, keyed);
    Channels out(2, std::vector<double>(signal.size()));
    for (std::size_t at = 0; at < signal.size(); at += kBlock) {
      for (vst3::int32 c = 0; c < 2; ++c) {
        std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(at), kBlock, plugin->input64(0, c).begin());
      }
      // Filling the process data and calling the processor are separate steps here, so the
      // side-chain can be spoiled in between. This is repeated for each block, as the data is
      // prepared anew each time.
      vst3::ProcessData& data = plugin->prepare(kBlock);
      if (how == 0) {
        data.numInputs = 1;  // the side-chain's buffers left out
      } else if (how == 1) {
        data.inputs[1].numChannels = 1;  // one channel of two
      } else {
        // The bus still claims its two channels but has no pointer array, so the count alone
        // cannot tell the processor that samples are there.
        data.inputs[1].channelBuffers64 = nullptr;
      }
      ASSERT_EQ(plugin->processor()->process(&data), vst3::kResultOk);
      // The processor was called directly, so the test itself empties the list of changes;
      // otherwise those sent with this block would still be there for the next.
      plugin->input_changes().clear();
      for (vst3::int32 c = 0; c < 2; ++c) {
        std::copy_n(plugin->output64(0, c).begin(), kBlock, out[static_cast<std::size_t>(c)].begin() + at);
      }
    }
    EXPECT_TRUE(BitIdentical(out[0], expected[0])) << how;
    EXPECT_TRUE(BitIdentical(out[1], expected[1])) << how;
  }
}

}  // namespace
}  // namespace Vexa::test
