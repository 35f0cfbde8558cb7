// The buses and channel layouts of the three classes as the plain layer describes them:
// what is registered, which arrangements are taken, and when.

#include "framework/iplug_vst3.h"

#include "tests/framework/fake_plug.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace Vexa;
using test::FakePlug;

// Reads one audio bus and fails the test when the plug-in refuses. EXPECT is used because ASSERT
// cannot leave a function that returns a value; after a failure the caller gets a default
// HostBusInfo.
HostBusInfo Bus(const FakePlug& plug, std::int32_t direction, std::int32_t index)
{
  HostBusInfo info;
  EXPECT_EQ(plug.GetBusInfo(kMediaAudio, direction, index, info), HostResult::Ok);
  return info;
}

// Like Bus(), but for the speaker arrangement; the result stays 0 when the query is refused.
std::uint64_t Arrangement(const FakePlug& plug, std::int32_t direction, std::int32_t index)
{
  std::uint64_t arrangement = 0;
  EXPECT_EQ(plug.GetBusArrangement(direction, index, arrangement), HostResult::Ok);
  return arrangement;
}

// Passes the proposal as a host would, as two arrays with their counts. An empty vector arrives as
// count 0 with a pointer that may be null.
HostResult Propose(FakePlug& plug, std::vector<std::uint64_t> ins, std::vector<std::uint64_t> outs)
{
  return plug.SetBusArrangements(ins.data(), static_cast<std::int32_t>(ins.size()), outs.data(),
                                 static_cast<std::int32_t>(outs.size()));
}

// The default configuration has one input bus. The layout is already known before Initialize(),
// and asking whether the absent second input is active answers false instead of failing.
TEST(BusLayout, TheMonoClassHasNoSideChain)
{
  FakePlug plug;
  EXPECT_FALSE(plug.HasAuxInput());
  EXPECT_EQ(plug.NAuxChannels(), 0);
  EXPECT_EQ(plug.CurrentLayout(), (ChannelLayout{1, 1, 0}));
  plug.Initialize(true);
  EXPECT_EQ(plug.GetBusCount(kMediaAudio, kDirectionInput), 1);
  EXPECT_FALSE(plug.IsBusActive(kDirectionInput, 1));
}

// A ChannelLayout lists the channels of main input, main output and side-chain, so {2, 2, 2} is
// stereo throughout. The side-chain is announced to the host but stays off until the host
// activates it.
TEST(BusLayout, StereoClassAnnouncesStereoMainBusesAndAnInactiveSideChain)
{
  FakePlug plug(nullptr, kVexaTintrelStereoConfig);
  EXPECT_EQ(plug.CurrentLayout(), (ChannelLayout{2, 2, 2}));
  plug.Initialize(true);
  ASSERT_EQ(plug.GetBusCount(kMediaAudio, kDirectionInput), 2);
  ASSERT_EQ(plug.GetBusCount(kMediaAudio, kDirectionOutput), 1);

  const HostBusInfo main = Bus(plug, kDirectionInput, 0);
  EXPECT_EQ(main.name, u"Main Input");
  EXPECT_EQ(main.channelCount, 2);
  EXPECT_EQ(main.busType, kBusMain);
  EXPECT_EQ(main.flags, kBusDefaultActive);
  const HostBusInfo side = Bus(plug, kDirectionInput, 1);
  EXPECT_EQ(side.name, u"Sidechain");
  EXPECT_EQ(side.channelCount, 2);
  EXPECT_EQ(side.busType, kBusAux);
  EXPECT_EQ(side.flags, 0u);  // not default-active
  EXPECT_EQ(Bus(plug, kDirectionOutput, 0).channelCount, 2);

  EXPECT_TRUE(plug.IsBusActive(kDirectionInput, 0));
  EXPECT_FALSE(plug.IsBusActive(kDirectionInput, 1));
  EXPECT_EQ(Arrangement(plug, kDirectionInput, 0), kSpeakerArrStereo);
  EXPECT_EQ(Arrangement(plug, kDirectionInput, 1), kSpeakerArrStereo);
  EXPECT_EQ(Arrangement(plug, kDirectionOutput, 0), kSpeakerArrStereo);

  // Activation is the host's decision: this call alone switches the side-chain on, with the layout
  // left as it is.
  EXPECT_EQ(plug.ActivateBus(kMediaAudio, kDirectionInput, 1, true), HostResult::Ok);
  EXPECT_TRUE(plug.IsBusActive(kDirectionInput, 1));
}

// Has the same two input buses as the stereo class, but with one channel each; the side-chain
// again starts without the default-active flag.
TEST(BusLayout, SidechainClassIsMonoWithAMonoSideChain)
{
  FakePlug plug(nullptr, kVexaTintrelSidechainConfig);
  EXPECT_EQ(plug.CurrentLayout(), (ChannelLayout{1, 1, 1}));
  plug.Initialize(true);
  ASSERT_EQ(plug.GetBusCount(kMediaAudio, kDirectionInput), 2);
  EXPECT_EQ(Bus(plug, kDirectionInput, 0).channelCount, 1);
  const HostBusInfo side = Bus(plug, kDirectionInput, 1);
  EXPECT_EQ(side.channelCount, 1);
  EXPECT_EQ(side.busType, kBusAux);
  EXPECT_EQ(side.flags, 0u);
  EXPECT_EQ(Arrangement(plug, kDirectionInput, 1), kSpeakerArrMono);
}

// One proposal to a fresh stereo plug-in. A refused one must leave the layout untouched, so those
// cases expect the starting layout {2, 2, 2}.
struct LayoutCase
{
  std::vector<std::uint64_t> ins;
  std::vector<std::uint64_t> outs;
  HostResult expected;
  ChannelLayout after;  // the layout in force afterwards
};

// GoogleTest finds this function by its name and argument type; without it a failing case would be
// shown as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
  *os << "inputs " << ::testing::PrintToString(c.ins) << ", outputs " << ::testing::PrintToString(c.outs);
}

class StereoArrangements : public ::testing::TestWithParam<LayoutCase>
{};

TEST_P(StereoArrangements, TakeOneOneAndTwoTwoWithAOneOrTwoChannelSideChain)
{
  const LayoutCase& c = GetParam();
  // Each case gets a new plug-in, so a layout taken in one case cannot influence the next.
  FakePlug plug(nullptr, kVexaTintrelStereoConfig);
  plug.Initialize(true);
  EXPECT_EQ(Propose(plug, c.ins, c.outs), c.expected);
  EXPECT_EQ(plug.CurrentLayout(), c.after);
  // What the host reads back follows the layout in force.
  EXPECT_EQ(Bus(plug, kDirectionInput, 0).channelCount, c.after.mainIn);
  EXPECT_EQ(Bus(plug, kDirectionOutput, 0).channelCount, c.after.mainOut);
  EXPECT_EQ(Bus(plug, kDirectionInput, 1).channelCount, c.after.aux);
  // The layouts in the table have one or two main channels, so whatever is not mono must read back
  // as stereo.
  EXPECT_EQ(Arrangement(plug, kDirectionInput, 0), c.after.mainIn == 1 ? kSpeakerArrMono : kSpeakerArrStereo);
}

constexpr std::uint64_t kMono = kSpeakerArrMono;
constexpr std::uint64_t kStereo = kSpeakerArrStereo;

// Main input and output must match, and the side-chain may have one or two channels on its own.
// With a lone mono input the side-chain is not mentioned and keeps its 2, hence {1, 1, 2}. An
// arrangement has one bit per speaker, so 0x7 means three channels. Too many inputs, or none, are
// refused, and a refusal takes nothing over: mono inputs with a stereo output leave {2, 2, 2}.
INSTANTIATE_TEST_SUITE_P(
    Proposals, StereoArrangements,
    ::testing::Values(LayoutCase{{kStereo, kStereo}, {kStereo}, HostResult::Ok, {2, 2, 2}},
                      LayoutCase{{kMono, kMono}, {kMono}, HostResult::Ok, {1, 1, 1}},
                      LayoutCase{{kStereo, kMono}, {kStereo}, HostResult::Ok, {2, 2, 1}},
                      LayoutCase{{kMono, kStereo}, {kMono}, HostResult::Ok, {1, 1, 2}},
                      LayoutCase{{kMono}, {kMono}, HostResult::Ok, {1, 1, 2}},  // the side-chain keeps its count
                      LayoutCase{{kMono, kMono}, {kStereo}, HostResult::False, {2, 2, 2}},
                      LayoutCase{{kStereo, kStereo}, {kMono}, HostResult::False, {2, 2, 2}},
                      LayoutCase{{0x7, kStereo}, {0x7}, HostResult::False, {2, 2, 2}},  // three channels
                      LayoutCase{{kStereo, 0x7}, {kStereo}, HostResult::False, {2, 2, 2}},
                      LayoutCase{{kStereo, 0}, {kStereo}, HostResult::False, {2, 2, 2}},  // a side-chain of none
                      LayoutCase{{kStereo, kStereo, kMono}, {kStereo}, HostResult::False, {2, 2, 2}},
                      LayoutCase{{}, {kStereo}, HostResult::False, {2, 2, 2}}));

TEST(BusLayout, SidechainClassRefusesAStereoSideChain)
{
  FakePlug plug(nullptr, kVexaTintrelSidechainConfig);
  plug.Initialize(true);
  // The main pair fits here, so it is the stereo side-chain alone that causes the refusal; the
  // next line is refused for its main pair.
  EXPECT_EQ(Propose(plug, {kMono, kStereo}, {kMono}), HostResult::False);
  EXPECT_EQ(Propose(plug, {kStereo, kMono}, {kStereo}), HostResult::False);
  EXPECT_EQ(Propose(plug, {kMono, kMono}, {kMono}), HostResult::Ok);
  EXPECT_EQ(plug.CurrentLayout(), (ChannelLayout{1, 1, 1}));
}

// An active plug-in cannot change its channel counts, but a host that repeats the current layout
// must still hear Ok. The mono proposal refused here is taken as soon as the plug-in is inactive,
// which shows that the state and not the proposal was the obstacle.
TEST(BusLayout, WhileActiveOnlyTheLayoutInForceIsTaken)
{
  FakePlug plug(nullptr, kVexaTintrelStereoConfig);
  plug.Initialize(true);
  plug.SetActive(true);
  EXPECT_TRUE(plug.IsActive());
  EXPECT_EQ(Propose(plug, {kMono, kMono}, {kMono}), HostResult::False);
  EXPECT_EQ(plug.CurrentLayout(), (ChannelLayout{2, 2, 2}));
  EXPECT_EQ(Propose(plug, {kStereo, kStereo}, {kStereo}), HostResult::Ok);  // nothing changes
  plug.SetActive(false);
  EXPECT_EQ(Propose(plug, {kMono, kMono}, {kMono}), HostResult::Ok);
  EXPECT_EQ(plug.CurrentLayout(), (ChannelLayout{1, 1, 1}));
}

// The same rule without a side-chain: the matching mono pair is confirmed while active and stereo
// is refused.
TEST(BusLayout, MonoClassAnswersAsBeforeWhileActive)
{
  FakePlug plug;
  plug.Initialize(true);
  plug.SetActive(true);
  EXPECT_EQ(Propose(plug, {kMono}, {kMono}), HostResult::Ok);
  EXPECT_EQ(Propose(plug, {kStereo}, {kStereo}), HostResult::False);
}

// Asks about layouts without changing one, on const objects that were never initialized. Counts
// must match exactly; -1 is no wildcard here, unlike in LegalIO(). For the stereo class the
// side-chain must lie within 1 to 2, so 0 and 3 both fail, and {2, 1, 1} fails for its unequal
// main pair.
TEST(BusLayout, AcceptsLayoutChecksTheMainPairAndTheSideChainRange)
{
  const FakePlug mono;
  EXPECT_TRUE(mono.AcceptsLayout({1, 1, 0}));
  EXPECT_FALSE(mono.AcceptsLayout({1, 1, 1}));
  EXPECT_FALSE(mono.AcceptsLayout({-1, -1, 0}));  // no wildcard here
  const FakePlug stereo(nullptr, kVexaTintrelStereoConfig);
  EXPECT_TRUE(stereo.AcceptsLayout({2, 2, 1}));
  EXPECT_FALSE(stereo.AcceptsLayout({2, 1, 1}));
  EXPECT_FALSE(stereo.AcceptsLayout({2, 2, 0}));
  EXPECT_FALSE(stereo.AcceptsLayout({2, 2, 3}));
}

}  // namespace
