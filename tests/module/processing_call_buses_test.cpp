// The processing call with the buses of the stereo and side-chain classes: which channels
// and which side-chain the plug-in receives, and the fallbacks for what a host leaves out.

#include "framework/vst3/processing_call.h"
#include "plugin/parameter_table.h"
#include "plugin/tintrel_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Vexa::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

// Records what each block received; writes out[c][i] = in[c][i] + 10 * key[c][i], the key
// being the side-chain channel c (its last channel for c beyond it) or, without one, 0.
class BusesPlug final : public IPlugVST3
{
public:
  struct Block
  {
    // Sizes as the plug-in received them, one entry per ProcessBuses call. An empty list therefore
    // shows that the plug-in was not called at all.
    std::int32_t inputChannels, outputChannels, auxChannels, frames;
  };

  explicit BusesPlug(const PluginConfig& config) : IPlugVST3(config)
  {
    DefineParameters(*this);
    MakeFactoryPresets(*this);
  }

  void ProcessBuses(const BlockBuses& b) override
  {
    blocks.push_back({b.inputChannels, b.outputChannels, b.auxChannels, b.frames});
    for (std::int32_t c = 0; c < b.outputChannels; ++c) {
      // An output beyond the last input channel reuses that last channel, and the key follows the
      // same rule, so a mono side-chain feeds both outputs of a stereo block.
      const double* in = b.inputs[c < b.inputChannels ? c : b.inputChannels - 1];
      const double* key = b.auxChannels > 0 ? b.aux[c < b.auxChannels ? c : b.auxChannels - 1] : nullptr;
      for (std::int32_t i = 0; i < b.frames; ++i) {
        // The factor 10 keeps both sources readable in one number: 62 can only be main channel 1
        // (2) plus ten times side-chain channel 1 (6).
        b.outputs[c][i] = in[i] + (key ? 10 * key[i] : 0.0);
      }
    }
  }

  std::vector<Block> blocks;
};

// Far below the 64 frames announced at set-up, so each call reaches the plug-in as a single block.
constexpr std::int32_t kFrames = 4;

// Two stereo input buses (main, side-chain) and a stereo output over arrays owned here:
// main channel c holds c + 1, side-chain channel c holds c + 5, outputs start at -1.
struct StereoCall
{
  // Fills the arrays of both widths but connects only those of the given sample size to the buses.
  // The buses point into this object, so a copy would still refer to the arrays of the original;
  // keep it where it was built.
  explicit StereoCall(std::int32_t sampleSize)
  {
    for (int c = 0; c < 2; ++c) {
      main64[c].fill(c + 1.0);
      side64[c].fill(c + 5.0);
      out64[c].fill(-1.0);
      main32[c].fill(c + 1.0f);
      side32[c].fill(c + 5.0f);
      out32[c].fill(-1.0f);
      mainP64[c] = main64[c].data();
      sideP64[c] = side64[c].data();
      outP64[c] = out64[c].data();
      mainP32[c] = main32[c].data();
      sideP32[c] = side32[c].data();
      outP32[c] = out32[c].data();
    }
    for (auto* bus : {&ins[0], &ins[1], &out}) {
      bus->numChannels = 2;
    }
    if (sampleSize == vst3::kSample64) {
      ins[0].channelBuffers64 = mainP64;
      ins[1].channelBuffers64 = sideP64;
      out.channelBuffers64 = outP64;
    } else {
      ins[0].channelBuffers32 = mainP32;
      ins[1].channelBuffers32 = sideP32;
      out.channelBuffers32 = outP32;
    }
    data.symbolicSampleSize = sampleSize;
    data.numSamples = kFrames;
    data.numInputs = 2;
    data.inputs = ins;
    data.numOutputs = 1;
    data.outputs = &out;
  }

  // Output channel c as doubles, whichever sample size ran.
  std::vector<double> Out(int c, std::int32_t sampleSize) const
  {
    // The test values are small whole numbers, which float holds exactly, so one set of expected
    // values serves both sample sizes.
    if (sampleSize == vst3::kSample64) {
      return {out64[c].begin(), out64[c].end()};
    }
    return {out32[c].begin(), out32[c].end()};
  }

  std::array<double, kFrames> main64[2], side64[2], out64[2];
  std::array<float, kFrames> main32[2], side32[2], out32[2];
  double* mainP64[2];
  double* sideP64[2];
  double* outP64[2];
  float* mainP32[2];
  float* sideP32[2];
  float* outP32[2];
  vst3::AudioBusBuffers ins[2]{}, out{};
  vst3::ProcessData data{};
};

class ProcessingCallBuses : public ::testing::TestWithParam<std::int32_t>
{
protected:
  ProcessingCallBuses() { plug.Initialize(true); }

  // The set-up is done here and not in the constructor because ASSERT_EQ returns from the function
  // on failure, which a constructor does not allow. By now the plug-in has been initialised.
  void SetUp() override { ASSERT_EQ(call.Setup({vst3::kRealtime, GetParam(), 64, 48000}), HostResult::Ok); }

  // Declared before call, which is constructed from it; members are built in this order.
  BusesPlug plug{kVexaTintrelStereoConfig};
  ProcessingCall call{plug};
  StereoCall host{GetParam()};
};

// The host hands over both buses, yet the side-chain has not been activated. Its samples must not
// reach the plug-in, so the outputs equal the main channels.
TEST_P(ProcessingCallBuses, InactiveSideChainIsNotHandedOn)
{
  call.Process(host.data);
  ASSERT_EQ(plug.blocks.size(), 1u);
  EXPECT_EQ(plug.blocks[0].inputChannels, 2);
  EXPECT_EQ(plug.blocks[0].outputChannels, 2);
  EXPECT_EQ(plug.blocks[0].auxChannels, 0);
  EXPECT_FALSE(call.AuxWasLive());
  EXPECT_THAT(host.Out(0, GetParam()), Each(1.0));
  EXPECT_THAT(host.Out(1, GetParam()), Each(2.0));
}

TEST_P(ProcessingCallBuses, ActiveSideChainWithBuffersIsHandedOn)
{
  plug.ActivateBus(kMediaAudio, kDirectionInput, 1, true);
  call.Process(host.data);
  EXPECT_EQ(plug.blocks.back().auxChannels, 2);
  EXPECT_TRUE(call.AuxWasLive());
  // 1 + 10 * 5 on the left and 2 + 10 * 6 on the right: each output is keyed by its own side-chain
  // channel.
  EXPECT_THAT(host.Out(0, GetParam()), Each(51.0));
  EXPECT_THAT(host.Out(1, GetParam()), Each(62.0));
}

// Every way a host can leave the active side-chain without samples falls back to no
// side-chain for that block, and never reads past what it handed over.
TEST_P(ProcessingCallBuses, ActiveSideChainWithoutItsSamplesFallsBackToNone)
{
  plug.ActivateBus(kMediaAudio, kDirectionInput, 1, true);
  // With the side-chain still in use, channel 0 would read 51, so 1.0 confirms the fallback in the
  // audio as well as in the recorded channel count.
  const auto fallsBack = [&](const char* what) {
    call.Process(host.data);
    EXPECT_EQ(plug.blocks.back().auxChannels, 0) << what;
    EXPECT_THAT(host.Out(0, GetParam()), Each(1.0)) << what;
  };
  host.data.numInputs = 1;
  fallsBack("only the main bus handed");
  // Each count is put back before the next case, so that a fallback is caused by the one thing
  // being tested.
  host.data.numInputs = 2;
  host.ins[1].numChannels = 1;
  fallsBack("fewer channels than the layout's two");
  host.ins[1].numChannels = 0;
  fallsBack("no channel");
  host.ins[1].numChannels = 2;
  // Only the second channel's pointer goes, in both widths because either may be running. One
  // missing pointer drops the whole side-chain, although channel 0 still has its samples.
  host.sideP64[1] = nullptr;
  host.sideP32[1] = nullptr;
  fallsBack("a missing sample pointer");
  host.ins[1].channelBuffers32 = nullptr;
  host.ins[1].channelBuffers64 = nullptr;
  fallsBack("no pointer array");
}

TEST_P(ProcessingCallBuses, MonoSideChainLayoutNeedsOneChannel)
{
  plug.SetActive(false);
  const std::uint64_t ins[] = {kSpeakerArrStereo, kSpeakerArrMono};
  const std::uint64_t outs[] = {kSpeakerArrStereo};
  ASSERT_EQ(plug.SetBusArrangements(ins, 2, outs, 1), HostResult::Ok);
  plug.ActivateBus(kMediaAudio, kDirectionInput, 1, true);
  // The single channel that made the stereo layout fall back is enough here, since the layout now
  // asks for one. It keys both outputs: 1 + 10 * 5 = 51 and 2 + 10 * 5 = 52.
  host.ins[1].numChannels = 1;
  call.Process(host.data);
  EXPECT_EQ(plug.blocks.back().auxChannels, 1);
  EXPECT_THAT(host.Out(0, GetParam()), Each(51.0));
  EXPECT_THAT(host.Out(1, GetParam()), Each(52.0));
}

TEST_P(ProcessingCallBuses, MonoLayoutHandsOneChannelEachWay)
{
  const std::uint64_t mono[] = {kSpeakerArrMono, kSpeakerArrMono};
  // The same array describes inputs and outputs; with an output count of 1 only its first entry is
  // read for the output side.
  ASSERT_EQ(plug.SetBusArrangements(mono, 2, mono, 1), HostResult::Ok);
  plug.ActivateBus(kMediaAudio, kDirectionInput, 1, true);
  for (auto* bus : {&host.ins[0], &host.ins[1], &host.out}) {
    bus->numChannels = 1;
  }
  call.Process(host.data);
  EXPECT_EQ(plug.blocks.back().inputChannels, 1);
  EXPECT_EQ(plug.blocks.back().outputChannels, 1);
  EXPECT_EQ(plug.blocks.back().auxChannels, 1);
  EXPECT_THAT(host.Out(0, GetParam()), Each(51.0));
  EXPECT_THAT(host.Out(1, GetParam()), Each(-1.0));  // not one of ours
}

TEST_P(ProcessingCallBuses, MainBusWithFewerChannelsThanAnnouncedReadsSilence)
{
  host.ins[0].numChannels = 1;
  call.Process(host.data);
  // Unlike the side-chain, a short main bus keeps its announced channel count. The channel the
  // host left out is marked as not connected and reads zeros, so output 1 is 0.0 rather than 2.0
  // or the initial -1.0.
  EXPECT_EQ(plug.blocks.back().inputChannels, 2);
  EXPECT_FALSE(plug.IsChannelConnected(kDirectionInput, 1));
  EXPECT_THAT(host.Out(1, GetParam()), Each(0.0));
}

TEST_P(ProcessingCallBuses, BypassCopiesTheMainChannelsAndIgnoresTheSideChain)
{
  plug.ActivateBus(kMediaAudio, kDirectionInput, 1, true);
  plug.SetBypassed(true);
  call.Process(host.data);
  // Bypass is handled before the plug-in's own processing: ProcessBuses is not called, and the
  // outputs hold the plain main channels instead of 51 and 62.
  EXPECT_TRUE(plug.blocks.empty());
  EXPECT_THAT(host.Out(0, GetParam()), Each(1.0));
  EXPECT_THAT(host.Out(1, GetParam()), Each(2.0));
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, ProcessingCallBuses, ::testing::Values(vst3::kSample32, vst3::kSample64),
                         [](const auto& info) { return info.param == vst3::kSample64 ? "Float64" : "Float32"; });

TEST(ProcessingCallBusesMono, MonoClassGetsOneChannelAndNoSideChain)
{
  BusesPlug plug{kVexaTintrelConfig};
  plug.Initialize(true);
  ProcessingCall call{plug};
  ASSERT_EQ(call.Setup({vst3::kRealtime, vst3::kSample64, 64, 48000}), HostResult::Ok);
  StereoCall host{vst3::kSample64};
  plug.ActivateBus(kMediaAudio, kDirectionInput, 1, true);  // no such bus
  // The host offers two stereo inputs, more than this class has. One main channel is taken, and
  // the second output channel keeps its initial -1.0.
  call.Process(host.data);
  ASSERT_EQ(plug.blocks.size(), 1u);
  EXPECT_EQ(plug.blocks[0].inputChannels, 1);
  EXPECT_EQ(plug.blocks[0].auxChannels, 0);
  EXPECT_THAT(host.out64[0], Each(1.0));
  EXPECT_THAT(host.out64[1], Each(-1.0));
}

}  // namespace
}  // namespace Vexa::test
