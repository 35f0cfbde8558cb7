// The processing call driven directly, around a plug-in object that records its hooks.

#include "framework/vst3/processing_call.h"
#include "dsp/core/flush_denormals.h"
#include "hosting/parameter_changes.h"
#include "recording_plug.h"
#include "tests/support/host_call.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>

namespace Vexa::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

// The host's parameter id is the plug-in's own parameter index, so the bare 3 in the expectations
// below is this same parameter.
constexpr vst3::ParamID kThresholdId = kThreshold;

vst3::ProcessSetup MakeSetup(std::int32_t sampleSize, std::int32_t block, double rate = 48000)
{
  return {vst3::kRealtime, sampleSize, block, rate};
}

class ModuleProcessingCall : public ::testing::Test
{
protected:
  // Initialised as a host does: the buses exist (and are active), preset 0 is loaded.
  ModuleProcessingCall()
  {
    // Order matters here: the records are cleared last, so whatever initialising and attaching the
    // editor left in them is dropped. The exact lists compared below then hold only what a test
    // itself causes.
    plug.Initialize(true);
    plug.AttachEditor(std::make_unique<RecordingEditor>(&editorCalls));
    plug.changed.clear();
    editorCalls.clear();
  }

  RecordingPlug plug;
  // Built from plug, so it has to stay declared after it: members are constructed in declaration
  // order and destroyed in reverse.
  ProcessingCall call{plug};
  RecordingEditor::Calls editorCalls;
};

// Two points in one queue, at offsets 0 and 100 of a 128-frame block, must give a single change.
// The block is not split at offset 100: the hook runs once and already sees the value of the last
// point.
TEST_F(ModuleProcessingCall, LastPointOfAQueueAppliesOnceBeforeTheBlock)
{
  ASSERT_EQ(call.Setup(MakeSetup(vst3::kSample64, 256)), HostResult::Ok);
  HostCall host(128, vst3::kSample64);
  host.changes->add(kThresholdId, 0.2, 0);
  host.changes->add(kThresholdId, 0.9, 100);
  ASSERT_EQ(call.Process(host.data), HostResult::Ok);
  EXPECT_THAT(plug.changed, ElementsAre(3));
  ASSERT_EQ(plug.blocks.size(), 1u);
  EXPECT_DOUBLE_EQ(plug.blocks[0].thresholdAtCall, -4.0);  // -40 + 40 * 0.9
  ASSERT_EQ(editorCalls.size(), 1u);
  EXPECT_EQ(editorCalls[0].first, 3);
  // The editor is told the normalised 0.9, not the plain -4 dB that the hook reads.
  EXPECT_NEAR(editorCalls[0].second, 0.9, 1e-12);
}

// Negative values are clamped, infinite ones are dropped. Dry/Wet starts at 1 from preset 0, so
// reading 0 proves that -0.5 was applied as 0. For the threshold the value alone proves little,
// since 0 dB is also the top of its range and clamping infinity to 1 would give the same; its
// absence from the changed list is what shows the point was ignored.
TEST_F(ModuleProcessingCall, NormalisedValuesBelowZeroAreTakenAsZero)
{
  ASSERT_EQ(call.Setup(MakeSetup(vst3::kSample64, 64)), HostResult::Ok);
  HostCall host(0, vst3::kSample64);
  host.changes->add(kDryWet, -0.5);
  host.changes->add(kThresholdId, std::numeric_limits<double>::infinity());
  ASSERT_EQ(call.Process(host.data), HostResult::Ok);
  EXPECT_EQ(plug.GetParam(kDryWet)->value, 0.0);
  EXPECT_EQ(plug.GetParam(kThreshold)->value, 0.0);  // preset 0's value, kept
  EXPECT_THAT(plug.changed, ElementsAre(kDryWet));
}

// A host's change list that claims `claimed` queues while holding only the real ones
// (the first indices); beyond them it answers null or, with `echo`, its last real queue
// again. Counts every queue read.
class ClaimingChanges final : public hosting::RefCounted<vst3::IParameterChanges>
{
public:
  ClaimingChanges(vst3::int32 claimed, bool echo) : claimed(claimed), echo(echo) {}
  vst3::int32 ABI_CALL getParameterCount() override { return claimed; }
  vst3::IParamValueQueue* ABI_CALL getParameterData(vst3::int32 index) override
  {
    ++reads;
    const vst3::int32 held = real->getParameterCount();
    if (index >= 0 && index < held) {
      return real->getParameterData(index);
    }
    // Both answers lie past the held queues: null must be skipped by the caller, while an echoed
    // queue is valid and looks like one more change, so only a limit on reads ends that loop
    // early.
    return echo && held > 0 ? real->getParameterData(held - 1) : nullptr;
  }
  vst3::IParamValueQueue* ABI_CALL addParameterData(const vst3::ParamID*, vst3::int32*) override { return nullptr; }

  // Tests add their changes here directly, which is why addParameterData can simply refuse.
  hosting::Ptr<hosting::ParameterChanges> real = hosting::make_ref<hosting::ParameterChanges>();
  std::int64_t reads = 0;

private:
  vst3::int32 claimed;
  bool echo;
};

struct ClaimCase
{
  const char* name;
  vst3::int32 claimed;
  bool echo;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

class ModuleProcessingCallClaimedQueues : public ModuleProcessingCall, public ::testing::WithParamInterface<ClaimCase>
{};

// A count no host can mean (2^31 - 1 took seconds per call) is read only as far as the
// queues a host can sensibly send for our parameters; every real change still applies.
TEST_P(ModuleProcessingCallClaimedQueues, AreReadUpToABoundAndEveryRealChangeApplies)
{
  const ClaimCase& c = GetParam();
  ASSERT_EQ(call.Setup(MakeSetup(vst3::kSample64, 64)), HostResult::Ok);
  HostCall host(64, vst3::kSample64);
  auto changes = hosting::make_ref<ClaimingChanges>(c.claimed, c.echo);
  // Eleven plug-in parameters and the bypass below make 12 real queues, the number the Honest case
  // claims.
  for (vst3::ParamID id = 0; id < static_cast<vst3::ParamID>(plug.NParams()); ++id) {
    changes->real->add(id, 0.25);
  }
  // Bypass is sent as off so that the hook still runs; the single recorded block expected at the
  // end depends on it.
  changes->real->add(kBypassParamId, 0.0);
  host.data.inputParameterChanges = changes.get();
  ASSERT_EQ(call.Process(host.data), HostResult::Ok);

  // The limit grows with the number of parameters the host sees, not with the number it claims.
  // The product is formed in 64 bits.
  const std::int64_t bound = std::int64_t{ProcessingCall::kQueuesPerHostParameter} * plug.GetParameterCount();
  // The smaller of the two limits applies: the honest list may be read at most 12 times, and a
  // claim of 2^31 - 1 no more often than the bound.
  EXPECT_LE(changes->reads, std::min<std::int64_t>(c.claimed, bound));
  // Only a lower limit, so extra records after the real ones do not fail the test. The first
  // eleven must be the real changes in queue order.
  ASSERT_GE(plug.changed.size(), static_cast<std::size_t>(plug.NParams()));
  for (std::int32_t i = 0; i < plug.NParams(); ++i) {
    EXPECT_EQ(plug.changed[static_cast<std::size_t>(i)], i);
    EXPECT_DOUBLE_EQ(plug.GetParam(i)->GetNormalized(), 0.25) << i;
  }
  ASSERT_EQ(plug.blocks.size(), 1u);
}

// Only the first case claims exactly what it holds. The others run past the real queues, into
// nulls or, in the last case, into the repeated final queue.
INSTANTIATE_TEST_SUITE_P(Hosts, ModuleProcessingCallClaimedQueues,
                         ::testing::Values(ClaimCase{"Honest", 12, false}, ClaimCase{"LargestCount", 0x7FFFFFFF, false},
                                           ClaimCase{"TenMillion", 10000000, false},
                                           ClaimCase{"LargestCountEchoingTheLastQueue", 0x7FFFFFFF, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleProcessingCall, PresetChangeRecallsEveryParameter)
{
  ASSERT_EQ(call.Setup(MakeSetup(vst3::kSample64, 64)), HostResult::Ok);
  {
    // A call of its own, so the refused change is not sent again with the accepted one below.
    HostCall host(0, vst3::kSample64);
    host.changes->add(kPresetParamId, 1.0);  // slot 2: refused
    call.Process(host.data);
    EXPECT_TRUE(plug.changed.empty());
  }
  HostCall host(0, vst3::kSample64);
  // Selects slot 1, the second of the two presets. It differs from the loaded preset 0 only in
  // Dry/Wet, yet all eleven parameters are expected in the list: a recall reports each index once,
  // in order, whether or not its value moved.
  host.changes->add(kPresetParamId, 0.5);
  call.Process(host.data);
  EXPECT_THAT(plug.changed, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
  EXPECT_EQ(plug.CurrentPreset(), 1);
  EXPECT_EQ(plug.GetParam(kDryWet)->value, 0.5);
}

class ModuleProcessingCallSizes : public ModuleProcessingCall, public ::testing::WithParamInterface<std::int32_t>
{};

TEST_P(ModuleProcessingCallSizes, BypassCopiesWithoutCallingTheHook)
{
  const std::int32_t size = GetParam();
  ASSERT_EQ(call.Setup(MakeSetup(size, 64)), HostResult::Ok);
  HostCall host(64, size);
  // Any value sent for a switch has to be read as on or off; 0.75 counts as on.
  host.changes->add(kBypassParamId, 0.75);
  call.Process(host.data);
  EXPECT_TRUE(plug.IsBypassed());
  EXPECT_TRUE(plug.blocks.empty());
  // The recording hook would have doubled the signal, so output equal to input can only come from
  // a plain copy.
  if (size == vst3::kSample64) {
    EXPECT_EQ(host.out64, host.in64);
  } else {
    EXPECT_EQ(host.out32, host.in32);
  }
}

// Hosts send calls without audio just to deliver parameter changes. The hook still has to run,
// after the change is applied: -40 + 40 * 0.5 = -20 dB.
TEST_P(ModuleProcessingCallSizes, ZeroFramesStillCallTheHook)
{
  const std::int32_t size = GetParam();
  ASSERT_EQ(call.Setup(MakeSetup(size, 64)), HostResult::Ok);
  HostCall host(0, size);
  // Even with no channels on either side, the recording hook reads inputs[0] and outputs[0], so
  // the pointer arrays it is given must still have an entry.
  host.inBus.numChannels = host.outBus.numChannels = 0;
  host.changes->add(kThresholdId, 0.5);
  call.Process(host.data);
  ASSERT_EQ(plug.blocks.size(), 1u);
  EXPECT_EQ(plug.blocks[0].frames, 0);
  EXPECT_DOUBLE_EQ(plug.blocks[0].thresholdAtCall, -20.0);
}

// 250 frames with a prepared size of 100 must reach the hook as 100, 100 and 50; a hook never sees
// more frames than it was prepared for.
TEST_P(ModuleProcessingCallSizes, OversizedCallRunsInChunksOfTheBlockSize)
{
  const std::int32_t size = GetParam();
  ASSERT_EQ(call.Setup(MakeSetup(size, 100)), HostResult::Ok);
  HostCall host(250, size);
  call.Process(host.data);
  ASSERT_EQ(plug.blocks.size(), 3u);
  EXPECT_EQ(plug.blocks[0].frames, 100);
  EXPECT_EQ(plug.blocks[1].frames, 100);
  EXPECT_EQ(plug.blocks[2].frames, 50);
  if (size == vst3::kSample64) {
    // The hook works on the host's own arrays, chunk by chunk.
    EXPECT_EQ(plug.blocks[1].input, host.in64.data() + 100);
    EXPECT_EQ(plug.blocks[2].output, host.out64.data() + 200);
    for (std::size_t i = 0; i < host.out64.size(); ++i) {
      ASSERT_EQ(host.out64[i], 2 * host.in64[i]) << i;
    }
  } else {
    // 32-bit audio passes through the double scratch, so there are no host pointers to compare. A
    // chunk converted from or to the wrong offset shows up as a wrong sample instead. Doubling is
    // exact in binary floating point, so equality is a fair test.
    for (std::size_t i = 0; i < host.out32.size(); ++i) {
      ASSERT_EQ(host.out32[i], 2 * host.in32[i]) << i;
    }
  }
}

// A host may announce any block size up to 2^31 - 1: the plug-in prepares for at most
// kLargestBlock frames and runs longer calls in chunks of that size.
TEST_P(ModuleProcessingCallSizes, HugeAnnouncedBlockSizeIsPreparedAsTheLargestBlock)
{
  const std::int32_t size = GetParam();
  ASSERT_EQ(call.Setup(MakeSetup(size, std::numeric_limits<std::int32_t>::max())), HostResult::Ok);
  EXPECT_EQ(call.BlockSize(), ProcessingCall::kLargestBlock);
  EXPECT_EQ(plug.GetBlockSize(), ProcessingCall::kLargestBlock);
  // The scratch holds one double per frame whatever the sample size. Taking the announced 2^31 - 1
  // literally would need about 16 GiB for a single channel.
  EXPECT_EQ(call.InputBinding(0).scratch.size(), static_cast<std::size_t>(ProcessingCall::kLargestBlock));
  HostCall host(ProcessingCall::kLargestBlock + 10, size);
  call.Process(host.data);
  ASSERT_EQ(plug.blocks.size(), 2u);
  EXPECT_EQ(plug.blocks[0].frames, ProcessingCall::kLargestBlock);
  EXPECT_EQ(plug.blocks[1].frames, 10);
}

// Without a set-up there is no block size to work with, so the audio part is skipped but the call
// still returns Ok and the queued change is kept. The outputs retain the 7 that HostCall fills
// them with.
TEST_P(ModuleProcessingCallSizes, BeforeSetupOnlyTheChangesApply)
{
  HostCall host(64, GetParam());
  host.changes->add(kThresholdId, 0.5);
  ASSERT_EQ(call.Process(host.data), HostResult::Ok);
  EXPECT_THAT(plug.changed, ElementsAre(3));
  EXPECT_TRUE(plug.blocks.empty());
  EXPECT_THAT(host.out64, Each(7.0));
  EXPECT_THAT(host.out32, Each(7.0f));
}

TEST_P(ModuleProcessingCallSizes, HookRunsWithDenormalsFlushedAndTheModeIsRestored)
{
  ASSERT_EQ(call.Setup(MakeSetup(GetParam(), 64)), HostResult::Ok);
  // Read before the call so that the last check compares with the thread's own mode, whatever it
  // was. Without SSE2 FlushMode returns 0 and that comparison holds trivially.
  const unsigned before = FlushMode();
  HostCall host(64, GetParam());
  call.Process(host.data);
  ASSERT_EQ(plug.blocks.size(), 1u);
#if defined(__SSE2__)
  EXPECT_EQ(plug.blocks[0].flushMode, 0x8040u);
#endif
  EXPECT_EQ(FlushMode(), before);
}

TEST_P(ModuleProcessingCallSizes, NegativeFrameCountIsAFlush)
{
  ASSERT_EQ(call.Setup(MakeSetup(GetParam(), 64)), HostResult::Ok);
  HostCall host(64, GetParam());
  // The buffers really are 64 frames long, so a stray write would replace some of the 7s. A count
  // of -5 reaches the hook as 0 frames.
  host.data.numSamples = -5;
  call.Process(host.data);
  ASSERT_EQ(plug.blocks.size(), 1u);
  EXPECT_EQ(plug.blocks[0].frames, 0);
  EXPECT_THAT(host.out64, Each(7.0));
  EXPECT_THAT(host.out32, Each(7.0f));
}

// Position does not matter to GoogleTest: the TEST_P of this suite that follows runs for both
// sample sizes as well.
INSTANTIATE_TEST_SUITE_P(SampleSizes, ModuleProcessingCallSizes, ::testing::Values(vst3::kSample32, vst3::kSample64),
                         [](const auto& info) { return info.param == vst3::kSample64 ? "Float64" : "Float32"; });

TEST_P(ModuleProcessingCallSizes, DisconnectedInputReadsSilenceNotWhatTheLastBlockLeft)
{
  // A bad sample converted into the scratch by an earlier block must not come back when
  // the host later drops the input.
  ASSERT_EQ(call.Setup(MakeSetup(GetParam(), 4)), HostResult::Ok);
  {
    HostCall host(4, vst3::kSample32);  // 1 2 3 4 converted into the input scratch
    host.in32[2] = std::numeric_limits<float>::quiet_NaN();
    // The first block is 32-bit in both variants, because only converted input goes through the
    // scratch. It leaves 1, 2, NaN, 4 behind.
    call.Setup(MakeSetup(vst3::kSample32, 4));
    call.Process(host.data);
  }
  // The block size is still 4, and a set-up with an unchanged size does not clear the scratch, so
  // the NaN is still there when the next block starts.
  ASSERT_EQ(call.Setup(MakeSetup(GetParam(), 4)), HostResult::Ok);
  HostCall host(4, GetParam());
  host.inBus.numChannels = 0;
  call.Process(host.data);
  EXPECT_FALSE(plug.IsChannelConnected(kDirectionInput, 0));
  // Silence doubled is 0 in the buffer of the tested sample size; the buffer of the other size is
  // not part of the call and keeps its 7s.
  EXPECT_THAT(host.out32, Each(GetParam() == vst3::kSample32 ? 0.0f : 7.0f));
  EXPECT_THAT(host.out64, Each(GetParam() == vst3::kSample64 ? 0.0 : 7.0));
}

TEST_F(ModuleProcessingCall, SetupZeroesTheScratchOnlyForANewBlockSize)
{
  ASSERT_EQ(call.Setup(MakeSetup(vst3::kSample32, 4)), HostResult::Ok);
  HostCall host(4, vst3::kSample32);  // 1 2 3 4 converted into the input scratch
  call.Process(host.data);
  // Accepted again with the same size, yet the samples of the last block remain. Code that needs
  // silence in the scratch must write it itself rather than rely on Setup.
  ASSERT_EQ(call.Setup(MakeSetup(vst3::kSample32, 4)), HostResult::Ok);
  EXPECT_THAT(call.InputBinding(0).scratch, ElementsAre(1.0, 2.0, 3.0, 4.0));
  ASSERT_EQ(call.Setup(MakeSetup(vst3::kSample32, 8)), HostResult::Ok);
  EXPECT_THAT(call.InputBinding(0).scratch, Each(0.0));
  EXPECT_EQ(call.InputBinding(0).scratch.size(), 8u);
  EXPECT_EQ(call.OutputBinding(0).scratch.size(), 8u);
}

TEST_F(ModuleProcessingCall, OutputChannelsFollowTheirBusesActiveFlag)
{
  ASSERT_EQ(call.Setup(MakeSetup(vst3::kSample32, 8)), HostResult::Ok);
  HostCall host(8, vst3::kSample32);
  // The host goes on passing the output buffers; the inactive flag alone must keep the plug-in
  // from writing to them.
  plug.ActivateBus(kMediaAudio, kDirectionOutput, 0, false);
  call.Process(host.data);
  EXPECT_FALSE(plug.IsChannelConnected(kDirectionOutput, 0));
  EXPECT_THAT(host.out32, Each(7.0f));
  plug.ActivateBus(kMediaAudio, kDirectionOutput, 0, true);
  call.Process(host.data);
  EXPECT_TRUE(plug.IsChannelConnected(kDirectionOutput, 0));
  // The last input sample is 8, doubled by the hook.
  EXPECT_EQ(host.out32[7], 16.0f);
}

// A second output bus laid after the first covers no channel of ours; an empty first
// bus leaves the channel to the next one.
TEST_F(ModuleProcessingCall, OutputBusesCoverChannelsInOrder)
{
  ASSERT_EQ(call.Setup(MakeSetup(vst3::kSample64, 4)), HostResult::Ok);
  HostCall host(4, vst3::kSample64);
  vst3::AudioBusBuffers buses[2] = {};
  buses[0].numChannels = 0;  // covers nothing
  buses[1] = host.outBus;
  host.data.outputs = buses;
  host.data.numOutputs = 2;
  call.Process(host.data);
  // Bus 1 is not one of ours (the plug-in has one output bus), so it is not active.
  EXPECT_FALSE(plug.IsChannelConnected(kDirectionOutput, 0));
  EXPECT_THAT(host.out64, Each(7.0));
}

struct SetupCase
{
  const char* name;
  vst3::ProcessSetup setup;
};

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class ModuleProcessingCallRefusedSetup : public ModuleProcessingCall, public ::testing::WithParamInterface<SetupCase>
{};

TEST_P(ModuleProcessingCallRefusedSetup, ChangesNothing)
{
  // The rate differs from the 48000 in most refused cases, so a rate stored before the refusal
  // would be noticed.
  ASSERT_EQ(call.Setup(MakeSetup(vst3::kSample64, 64, 44100)), HostResult::Ok);
  HostCall bypass(0, vst3::kSample64);
  // An accepted set-up turns bypass off, so bypass still being on afterwards shows that the
  // refused one stopped before that step.
  bypass.changes->add(kBypassParamId, 1.0);
  call.Process(bypass.data);
  const int prepares = plug.prepares;

  EXPECT_EQ(call.Setup(GetParam().setup), HostResult::False);
  EXPECT_EQ(plug.prepares, prepares);
  EXPECT_EQ(plug.GetSampleRate(), 44100);
  EXPECT_TRUE(plug.IsBypassed());
  EXPECT_EQ(call.BlockSize(), 64);
  EXPECT_EQ(call.KeptSetup().symbolicSampleSize, vst3::kSample64);
}

// Each case spoils one field of an otherwise acceptable set-up. 2147483648 is 2^31, one more than
// the largest int32. A block size of 0 is missing on purpose: it is accepted, as
// ZeroBlockSizeAcceptsOnlyFlushes shows.
INSTANTIATE_TEST_SUITE_P(Cases, ModuleProcessingCallRefusedSetup,
                         ::testing::Values(SetupCase{"SampleSize2", {vst3::kRealtime, 2, 64, 48000}},
                                           SetupCase{"SampleSizeNegative", {vst3::kRealtime, -1, 64, 48000}},
                                           SetupCase{"RateZero", {vst3::kRealtime, vst3::kSample64, 64, 0}},
                                           SetupCase{"RateBelowOne", {vst3::kRealtime, vst3::kSample64, 64, 0.5}},
                                           SetupCase{"RateNegative", {vst3::kRealtime, vst3::kSample64, 64, -48000}},
                                           SetupCase{"RateNaN", {vst3::kRealtime, vst3::kSample64, 64, std::nan("")}},
                                           SetupCase{"RateInfinite", {vst3::kRealtime, vst3::kSample64, 64, HUGE_VAL}},
                                           SetupCase{"RateBeyondInt32",
                                                     {vst3::kRealtime, vst3::kSample64, 64, 2147483648.0}},
                                           SetupCase{"BlockNegative", {vst3::kRealtime, vst3::kSample64, -1, 48000}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleProcessingCall, AcceptedSetupStoresTurnsBypassOffAndPrepares)
{
  // Works before any set-up, since parameter changes apply even then.
  HostCall bypass(0, vst3::kSample64);
  bypass.changes->add(kBypassParamId, 1.0);
  call.Process(bypass.data);
  ASSERT_TRUE(plug.IsBypassed());

  ASSERT_EQ(call.Setup({vst3::kOffline, vst3::kSample32, 512, 44100.5}), HostResult::Ok);
  EXPECT_EQ(plug.prepares, 1);
  // The fractional rate must be kept as it is, not rounded to an integer.
  EXPECT_EQ(plug.GetSampleRate(), 44100.5);
  EXPECT_FALSE(plug.IsBypassed());
  EXPECT_TRUE(call.IsSetUp());
  EXPECT_EQ(call.BlockSize(), 512);
  EXPECT_EQ(call.KeptSetup().processMode, vst3::kOffline);
  EXPECT_EQ(call.KeptSetup().symbolicSampleSize, vst3::kSample32);
  EXPECT_EQ(call.KeptSetup().sampleRate, 44100.5);
}

// The first block after a set-up or an activation must not race background work.
TEST_F(ModuleProcessingCall, SetupAndActivationFinishBackgroundWorkAfterPreparing)
{
  ASSERT_EQ(call.Setup(MakeSetup(vst3::kSample64, 64, 48000)), HostResult::Ok);
  EXPECT_EQ(plug.finishes, 1);
  // The count seen inside FinishBackgroundWork is already 1, which proves that preparing came
  // first.
  EXPECT_EQ(plug.preparesAtFinish, 1);
  EXPECT_EQ(plug.SetActive(true), HostResult::Ok);
  EXPECT_EQ(plug.finishes, 2);
  // Switching off and a refused set-up leave the count at 2: neither is followed by a first block.
  EXPECT_EQ(plug.SetActive(false), HostResult::Ok);
  EXPECT_EQ(plug.finishes, 2);
  EXPECT_EQ(call.Setup(MakeSetup(2, 64, 48000)), HostResult::False);
  EXPECT_EQ(plug.finishes, 2);
}

// Only offline blocks may wait; prefetch is still played back against a deadline.
TEST_F(ModuleProcessingCall, OnlyOfflineSetupRendersOffline)
{
  // One ProcessingCall serves all modes, with offline first, so the later cases also show that the
  // offline flag is taken back.
  for (const auto& [mode, offline] :
       {std::pair{vst3::kOffline, true}, std::pair{vst3::kRealtime, false}, std::pair{vst3::kPrefetch, false}}) {
    ASSERT_EQ(call.Setup({mode, vst3::kSample64, 64, 48000}), HostResult::Ok);
    EXPECT_EQ(plug.IsRenderingOffline(), offline) << "process mode " << mode;
  }
}

// Each VST3 process mode reaches the plug-in as the framework's mode; a value the host
// should not send is taken as real time, where no block waits.
TEST_F(ModuleProcessingCall, SetupHandsThePlugInItsProcessMode)
{
  using Case = std::pair<vst3::int32, ProcessMode>;
  // Unlike an unknown sample size, an unknown mode is not refused. 7 comes straight after
  // prefetch, so real time there cannot be a leftover of the previous set-up.
  for (const auto& [mode, expected] :
       {Case{vst3::kOffline, ProcessMode::Offline}, Case{vst3::kRealtime, ProcessMode::Realtime},
        Case{vst3::kPrefetch, ProcessMode::Prefetch}, Case{7, ProcessMode::Realtime},
        Case{-1, ProcessMode::Realtime}}) {
    ASSERT_EQ(call.Setup({mode, vst3::kSample64, 64, 48000}), HostResult::Ok);
    EXPECT_EQ(plug.GetProcessMode(), expected) << "process mode " << mode;
  }
}

// Frames cannot be cut into chunks of 0, so the 16-frame call is dropped without touching the
// output, while a call of 0 frames still reaches the hook.
TEST_F(ModuleProcessingCall, ZeroBlockSizeAcceptsOnlyFlushes)
{
  ASSERT_EQ(call.Setup(MakeSetup(vst3::kSample64, 0)), HostResult::Ok);
  HostCall host(16, vst3::kSample64);
  call.Process(host.data);
  EXPECT_TRUE(plug.blocks.empty());
  EXPECT_THAT(host.out64, Each(7.0));
  host.data.numSamples = 0;
  call.Process(host.data);
  ASSERT_EQ(plug.blocks.size(), 1u);
  EXPECT_EQ(plug.blocks[0].frames, 0);
}

}  // namespace
}  // namespace Vexa::test
