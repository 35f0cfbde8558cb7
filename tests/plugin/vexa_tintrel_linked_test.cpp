// The linked classes beside the mono one: the same sound bit for bit where they must agree
// (equal channels, the main input as its own key), one shared gain, keying.

#include "plugin/vexa_tintrel_linked.h"

#include "plugin/parameter_table.h"
#include "plugin/tintrel_config.h"
#include "plugin/vexa_tintrel.h"
#include "tests/support/signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace {

using namespace Vexa;
using Channels = std::vector<std::vector<double>>;

// Bursts at -6 dBFS and -46 dBFS over a -65 dBFS floor: both sides of a -30 dB threshold.
std::vector<double> Bursts(std::size_t n, std::uint32_t seed, std::size_t period = 2000)
{
  std::vector<double> v = test::noise(static_cast<std::int64_t>(n), -65, seed);
  for (std::size_t i = 0; i < n; ++i) {
    const double amplitude = (i / period) % 2 == 0 ? 0.5 : 0.005;
    v[i] += amplitude * std::sin(0.05 * static_cast<double>(i));
  }
  return v;
}

constexpr std::size_t kFrames = 12000;

struct Settings
{
  std::int32_t preset;
  double threshold;
  std::int32_t block;
  bool realtime = false;  // else offline
  double slope = 0;       // a Slope change with the first block, unless 0
};

void PrintTo(const Settings& s, std::ostream* os)
{
  *os << "preset " << s.preset << ", Threshold " << s.threshold << " dB, blocks of " << s.block;
}

// As a host starts an instance for an offline render: preset recalled, settings applied,
// processing set up for the block size, the gain table finished.
template <typename Plug>
void Start(Plug& plug, const Settings& s)
{
  plug.Initialize(false);
  plug.RecallPreset(s.preset);
  plug.GetParam(kThreshold)->value = s.threshold;
  plug.ParameterChanged(kThreshold);
  plug.SetBlockSize(s.block);
  plug.SetRenderingOffline(!s.realtime);
  plug.PrepareForPlayback();
  plug.FinishBackgroundWork();
  if (s.slope != 0) {
    plug.GetParam(kSlope)->value = s.slope;
    plug.ParameterChanged(kSlope);
  }
}

std::vector<double> RenderMono(const std::vector<double>& input, const Settings& s)
{
  VexaTintrel plug;
  Start(plug, s);
  std::vector<double> in = input, out(input.size());
  for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(s.block)) {
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(s.block, in.size() - at));
    double* i = in.data() + at;
    double* o = out.data() + at;
    plug.ProcessBlock(&i, &o, n);
  }
  return out;
}

// Renders `main` (one vector per channel) through a linked class, keyed from `aux` when it
// is not empty; the layout follows the channel counts given.
Channels RenderLinked(VexaTintrelLinked& plug, Channels main, Channels aux, const Settings& s)
{
  Start(plug, s);
  Channels out(main.size(), std::vector<double>(main[0].size()));
  std::vector<double*> in(main.size()), o(main.size()), key(aux.size());
  for (std::size_t at = 0; at < main[0].size(); at += static_cast<std::size_t>(s.block)) {
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(s.block, main[0].size() - at));
    for (std::size_t c = 0; c < main.size(); ++c) {
      in[c] = main[c].data() + at;
      o[c] = out[c].data() + at;
    }
    for (std::size_t c = 0; c < aux.size(); ++c) {
      key[c] = aux[c].data() + at;
    }
    BlockBuses block;
    block.inputs = in.data();
    block.inputChannels = static_cast<std::int32_t>(main.size());
    block.outputs = o.data();
    block.outputChannels = static_cast<std::int32_t>(main.size());
    block.aux = aux.empty() ? nullptr : key.data();
    block.auxChannels = static_cast<std::int32_t>(aux.size());
    block.frames = n;
    plug.ProcessBuses(block);
  }
  return out;
}

// Bit for bit, NaN and signed zero included.
void ExpectBitIdentical(const std::vector<double>& actual, const std::vector<double>& expected, const char* what)
{
  ASSERT_EQ(actual.size(), expected.size()) << what;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(actual[i]) != std::bit_cast<std::uint64_t>(expected[i])) {
      if (differing++ == 0) {
        ADD_FAILURE() << what << ": first difference at frame " << i << ": " << actual[i] << " vs " << expected[i];
      }
    }
  }
  EXPECT_EQ(differing, 0u) << what;
}

class LinkedBitIdentity : public ::testing::TestWithParam<Settings>
{
protected:
  const std::vector<double> signal = Bursts(kFrames, 7);
  const std::vector<double> mono = RenderMono(signal, GetParam());
};

TEST_P(LinkedBitIdentity, StereoWithEqualChannelsIsTheMonoClassOnEachChannel)
{
  VexaTintrelLinked plug(kVexaTintrelStereoConfig, 2);
  const Channels out = RenderLinked(plug, {signal, signal}, {}, GetParam());
  ExpectBitIdentical(out[0], mono, "left");
  ExpectBitIdentical(out[1], mono, "right");
}

TEST_P(LinkedBitIdentity, StereoSetToMonoIsTheMonoClass)
{
  VexaTintrelLinked plug(kVexaTintrelStereoConfig, 2);
  ASSERT_TRUE(plug.SetLayout({1, 1, 1}));
  ExpectBitIdentical(RenderLinked(plug, {signal}, {}, GetParam())[0], mono, "mono layout");
}

TEST_P(LinkedBitIdentity, SidechainClassWithoutAKeyIsTheMonoClass)
{
  VexaTintrelLinked plug(kVexaTintrelSidechainConfig, 1);
  ExpectBitIdentical(RenderLinked(plug, {signal}, {}, GetParam())[0], mono, "no key");
}

TEST_P(LinkedBitIdentity, SidechainFedTheMainInputIsTheSameAsNoSidechain)
{
  VexaTintrelLinked keyed(kVexaTintrelSidechainConfig, 1);
  ExpectBitIdentical(RenderLinked(keyed, {signal}, {signal}, GetParam())[0], mono, "main as key");
}

TEST_P(LinkedBitIdentity, StereoSidechainFedTheMainInputIsTheSameAsNoSidechain)
{
  const std::vector<double> right = Bursts(kFrames, 11, 1500);
  VexaTintrelLinked unkeyed(kVexaTintrelStereoConfig, 2);
  const Channels expected = RenderLinked(unkeyed, {signal, right}, {}, GetParam());
  VexaTintrelLinked keyed(kVexaTintrelStereoConfig, 2);
  const Channels out = RenderLinked(keyed, {signal, right}, {signal, right}, GetParam());
  ExpectBitIdentical(out[0], expected[0], "left");
  ExpectBitIdentical(out[1], expected[1], "right");
}

INSTANTIATE_TEST_SUITE_P(Renders, LinkedBitIdentity,
                         ::testing::Values(Settings{0, -30, 512}, Settings{1, -30, 333}, Settings{0, -20, 64},
                                           Settings{1, 0, 4096}));

// In real time a curve change is heard through the exact curve up to a fixed hand-over and
// through the table from there: at the same frame in every class, so equal channels still
// give the mono class's output bit for bit, the change and the hand-over included.
TEST(VexaTintrelLinked, InRealTimeACurveChangeHandsOverAtTheMonoClassFrame)
{
  const Settings s{0, -30, 480};
  const std::vector<double> x = Bursts(3 * 48000, 7);
  VexaTintrel mono;
  VexaTintrelLinked stereo(kVexaTintrelStereoConfig, 2);
  for (IPlugVST3* plug : {static_cast<IPlugVST3*>(&mono), static_cast<IPlugVST3*>(&stereo)}) {
    plug->Initialize(false);
    plug->RecallPreset(s.preset);
    plug->GetParam(kThreshold)->value = s.threshold;
    plug->ParameterChanged(kThreshold);
    plug->SetSampleRate(48000);
    plug->SetBlockSize(s.block);
    plug->SetRenderingOffline(false);
    plug->PrepareForPlayback();
    plug->FinishBackgroundWork();
  }
  std::vector<double> in = x, monoOut(x.size()), left(x.size()), right(x.size());
  for (std::size_t at = 0, k = 0; at < x.size(); at += s.block, ++k) {
    if (k == 10) {  // a new slope: a table rebuild, the direct path until the hand-over
      for (IPlugVST3* plug : {static_cast<IPlugVST3*>(&mono), static_cast<IPlugVST3*>(&stereo)}) {
        plug->GetParam(kSlope)->value = 4;
        plug->ParameterChanged(kSlope);
      }
    }
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(s.block, x.size() - at));
    double* i = in.data() + at;
    double* o = monoOut.data() + at;
    mono.ProcessBlock(&i, &o, n);
    double* ins[] = {i, i};
    double* outs[] = {left.data() + at, right.data() + at};
    BlockBuses block;
    block.inputs = ins;
    block.inputChannels = 2;
    block.outputs = outs;
    block.outputChannels = 2;
    block.frames = n;
    stereo.ProcessBuses(block);
  }
  EXPECT_FALSE(stereo.GetGainExpanderFilter().is_handover_pending());
  ExpectBitIdentical(left, monoOut, "left");
  ExpectBitIdentical(right, monoOut, "right");
}

// With Dry/Wet 1 and no make-up gain the output is g * x: the ratio of output to input is
// the one gain, the same on both channels at every sample, set by the louder one.
TEST(VexaTintrelStereo, BothChannelsGetTheSameGainFromTheLouderOne)
{
  const Settings s{0, -30, 256};
  const std::vector<double> loud = Bursts(kFrames, 3, 3000);
  std::vector<double> quiet = test::noise(kFrames, -50, 5);
  VexaTintrelLinked plug(kVexaTintrelStereoConfig, 2);
  const Channels out = RenderLinked(plug, {loud, quiet}, {}, s);
  ASSERT_EQ(plug.GetParam(kDryWet)->value, 1.0);
  ASSERT_EQ(plug.GetParam(kMakeupGain)->value, 0.0);
  for (std::size_t i = 0; i < kFrames; ++i) {
    if (loud[i] != 0 && quiet[i] != 0) {
      ASSERT_NEAR(out[0][i] / loud[i], out[1][i] / quiet[i], 1e-12) << i;
    }
  }
  // The quiet channel alone would be turned down far more than it is here.
  const std::vector<double> alone = RenderMono(quiet, s);
  double linked = 0, unlinked = 0;
  for (std::size_t i = 0; i < kFrames; ++i) {
    linked += out[1][i] * out[1][i];
    unlinked += alone[i] * alone[i];
  }
  EXPECT_GT(linked, 100 * unlinked);
}

double Energy(const std::vector<double>& v, std::size_t from, std::size_t to)
{
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    sum += v[i] * v[i];
  }
  return sum;
}

// A quiet main input opens while the key is loud and closes while it is silent.
TEST(VexaTintrelSidechain, TheKeyDecidesTheGain)
{
  const Settings s{0, -30, 512};
  const std::vector<double> main = test::noise(kFrames, -45, 9);
  std::vector<double> key(kFrames, 0.0);
  for (std::size_t i = 0; i < kFrames / 2; ++i) {
    key[i] = 0.5 * std::sin(0.05 * static_cast<double>(i));
  }
  VexaTintrelLinked plug(kVexaTintrelSidechainConfig, 1);
  const std::vector<double> out = RenderLinked(plug, {main}, {key}, s)[0];
  // Past the attack the open half keeps the input; once the release has let the detector
  // fall well below the threshold, the closed half has lost most of it (the detector of
  // the quiet input alone would keep it as low).
  EXPECT_NEAR(Energy(out, 2000, 6000) / Energy(main, 2000, 6000), 1.0, 0.05);
  EXPECT_LT(Energy(out, 10000, 12000), 0.05 * Energy(main, 10000, 12000));
}

// A mono key on the stereo class keys both channels alike.
TEST(VexaTintrelStereo, AMonoKeyKeysBothChannels)
{
  const Settings s{0, -30, 512};
  const std::vector<double> left = Bursts(kFrames, 3), right = Bursts(kFrames, 4, 1700);
  const std::vector<double> key = Bursts(kFrames, 5, 2500);
  VexaTintrelLinked mono(kVexaTintrelStereoConfig, 2);
  ASSERT_TRUE(mono.SetLayout({2, 2, 1}));
  const Channels monoKeyed = RenderLinked(mono, {left, right}, {key}, s);
  VexaTintrelLinked stereo(kVexaTintrelStereoConfig, 2);
  const Channels stereoKeyed = RenderLinked(stereo, {left, right}, {key, key}, s);
  ExpectBitIdentical(monoKeyed[0], stereoKeyed[0], "left");
  ExpectBitIdentical(monoKeyed[1], stereoKeyed[1], "right");
}

// A bad sample on both channels, or in a key equal to the input, is the mono class's bad
// sample, bit for bit.
TEST(VexaTintrelLinked, ABadSampleOnEqualChannelsIsTheMonoClassOne)
{
  const Settings s{0, -30, 256};
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e200}) {
    std::vector<double> x = Bursts(4096, 7);
    x[1100] = bad;
    const std::vector<double> mono = RenderMono(x, s);
    VexaTintrelLinked stereo(kVexaTintrelStereoConfig, 2);
    const Channels out = RenderLinked(stereo, {x, x}, {}, s);
    ExpectBitIdentical(out[0], mono, "left");
    ExpectBitIdentical(out[1], mono, "right");
    VexaTintrelLinked keyed(kVexaTintrelSidechainConfig, 1);
    ExpectBitIdentical(RenderLinked(keyed, {x}, {x}, s)[0], mono, "keyed from itself");
  }
}

// A bad sample on one channel spoils only that sample of that channel; the other channel
// and every later block stay finite.
TEST(VexaTintrelLinked, ABadSampleOnOneChannelSpoilsOnlyItself)
{
  const Settings s{0, -30, 256};
  std::vector<double> left = Bursts(4096, 7), right = Bursts(4096, 8, 1300);
  left[1100] = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> key = Bursts(4096, 9);
  key[700] = std::numeric_limits<double>::infinity();
  VexaTintrelLinked stereo(kVexaTintrelStereoConfig, 2);
  const Channels out = RenderLinked(stereo, {left, right}, {}, s);
  VexaTintrelLinked keyed(kVexaTintrelStereoConfig, 2);
  const Channels keyedOut = RenderLinked(keyed, {right, right}, {key}, s);
  for (std::size_t i = 0; i < left.size(); ++i) {
    ASSERT_TRUE(i == 1100 || std::isfinite(out[0][i])) << i;
    ASSERT_TRUE(std::isfinite(out[1][i])) << i;
    ASSERT_TRUE(std::isfinite(keyedOut[0][i]) && std::isfinite(keyedOut[1][i])) << i;
  }
}

// The linked classes follow the mono class's hand-over: in real time a curve change with the
// first block is computed exactly for one second of frames, then read from the table, at
// the same block however slow the rebuild; offline the table is read at once.
TEST(VexaTintrelLinked, RealTimeCurveChangeHandsOverWhereTheMonoClassDoes)
{
  const std::vector<double> x = Bursts(60000, 7);
  const Settings realtime{0, -30, 512, true, 4};
  const std::vector<double> mono = RenderMono(x, realtime);
  GainFilter<double>::set_rebuild_delay_for_testing([]() -> std::int64_t { return 50000; });
  VexaTintrelLinked stereo(kVexaTintrelStereoConfig, 2);
  const Channels out = RenderLinked(stereo, {x, x}, {}, realtime);
  GainFilter<double>::set_rebuild_delay_for_testing(nullptr);
  ExpectBitIdentical(out[0], mono, "left");
  ExpectBitIdentical(out[1], mono, "right");
  EXPECT_EQ(stereo.GetHandOverFrames(), 44100);
  EXPECT_FALSE(stereo.GetGainExpanderFilter().is_handover_pending());

  VexaTintrelLinked offline(kVexaTintrelStereoConfig, 2);
  const Channels table = RenderLinked(offline, {x, x}, {}, Settings{0, -30, 512, false, 4});
  constexpr std::ptrdiff_t kHandOver = 87 * 512;  // the first block starting at or after 44100
  EXPECT_FALSE(std::equal(out[0].begin(), out[0].begin() + kHandOver, table[0].begin()));
  EXPECT_TRUE(std::equal(out[0].begin() + kHandOver, out[0].end(), table[0].begin() + kHandOver));
}

TEST(VexaTintrelLinked, SharesTheMonoClassParametersAndPresets)
{
  VexaTintrel mono;
  for (const PluginConfig* config : {&kVexaTintrelStereoConfig, &kVexaTintrelSidechainConfig}) {
    VexaTintrelLinked linked(*config, config == &kVexaTintrelStereoConfig ? 2 : 1);
    ASSERT_EQ(linked.NParams(), mono.NParams());
    for (std::int32_t i = 0; i < mono.NParams(); ++i) {
      EXPECT_STREQ(linked.GetParam(i)->name, mono.GetParam(i)->name);
      EXPECT_EQ(linked.GetParam(i)->defaultValue, mono.GetParam(i)->defaultValue);
      EXPECT_EQ(linked.GetParam(i)->min, mono.GetParam(i)->min);
      EXPECT_EQ(linked.GetParam(i)->max, mono.GetParam(i)->max);
    }
    ASSERT_EQ(linked.NPresets(), 2);
    for (std::int32_t p = 0; p < 2; ++p) {
      EXPECT_STREQ(linked.GetPresetSlot(p)->name, mono.GetPresetSlot(p)->name);
    }
    EXPECT_NE(linked.GetEditor(), nullptr);
  }
}

TEST(VexaTintrelLinked, RefusesOtherChannelCounts)
{
  EXPECT_THROW(VexaTintrelLinked(kVexaTintrelStereoConfig, 3), std::out_of_range);
  EXPECT_THROW(VexaTintrelLinked(kVexaTintrelSidechainConfig, 0), std::out_of_range);
}

}  // namespace
