// The processing call allocates nothing: every operator new on the calling thread is
// counted while Process runs, around the real plug-in object. Its own executable, since it
// replaces the global allocation functions.

#include "framework/vst3/processing_call.h"
#include "hosting/parameter_changes.h"
#include "hosting/test_signal.h"
#include "plugin/tintrel_config.h"
#include "plugin/vexa_tintrel.h"
#include "plugin/vexa_tintrel_linked.h"
#include "tests/support/host_call.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {

thread_local bool counting = false;
thread_local long allocations = 0;

void* Allocate(std::size_t size)
{
  if (counting) {
    ++allocations;
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace Vexa::test {
namespace {

class ModuleProcessingCallAllocations : public ::testing::TestWithParam<std::int32_t>
{};

TEST_P(ModuleProcessingCallAllocations, ProcessAllocatesNothing)
{
  const std::int32_t size = GetParam();
  constexpr std::int32_t kBlock = 256;
  VexaTintrel plug;
  plug.Initialize(true);
  ProcessingCall call(plug);
  ASSERT_EQ(call.Setup({vst3::kRealtime, size, kBlock, 48000}), HostResult::Ok);

  auto signal = hosting::make_test_signal(3 * kBlock, 48000);
  HostCall host(signal, size, 0.0);
  vst3::ProcessData& data = host.data;
  auto& changes = host.changes;

  // The first longest block lets the filters grow their buffers.
  data.numSamples = kBlock;
  call.Process(data);

  // Then a long block (chunked), threshold and Dry/Wet changes, a bypassed block and a flush.
  changes->add(3, 0.5);
  changes->add(10, 0.8);
  data.numSamples = 3 * kBlock;
  counting = true;
  call.Process(data);
  counting = false;
  EXPECT_EQ(allocations, 0);

  changes->clear();
  changes->add(0x62706173, 1.0);
  data.numSamples = kBlock;
  counting = true;
  call.Process(data);
  data.numSamples = 0;
  call.Process(data);
  counting = false;
  EXPECT_EQ(allocations, 0);
}

// Counted from the first block after each set-up: blocks growing up to the announced
// maximum and past it (chunked), set-ups at new rates and block sizes, program changes and
// curve changes in the queue. The buffers are sized by the set-up, never by a block.
TEST_P(ModuleProcessingCallAllocations, NoBlockAllocatesAfterAnySetup)
{
  const std::int32_t size = GetParam();
  VexaTintrel plug;
  plug.Initialize(true);
  ProcessingCall call(plug);

  constexpr std::int32_t kLongest = 8192;
  auto signal = hosting::make_test_signal(3 * kLongest, 48000);  // the longest block is 2 * kLongest + 1
  HostCall host(signal, size, 0.0);
  vst3::ProcessData& data = host.data;
  auto& changes = host.changes;

  struct Setup
  {
    double rate;
    std::int32_t block;
  };
  const auto counted = [&](std::int32_t frames) {
    data.numSamples = frames;
    counting = true;
    call.Process(data);
    counting = false;
    changes->clear();
  };
  for (const Setup s : {Setup{44100, 512}, Setup{96000, 4096}, Setup{48000, 64}, Setup{44100, kLongest}}) {
    ASSERT_EQ(call.Setup({vst3::kRealtime, size, s.block, s.rate}), HostResult::Ok);
    allocations = 0;
    for (const std::int32_t frames : {1, 64, 63, 256, 512, 4096, kLongest, 2 * kLongest}) {
      counted(frames);
    }
    changes->add(kPresetParamId, 0.75);  // program change: recalls preset 1
    counted(s.block);
    changes->add(4, 0.3);  // Slope: a table rebuild starts, the next blocks compute directly
    changes->add(3, 0.4);
    counted(s.block);
    counted(2 * s.block + 1);
    changes->add(kPresetParamId, 0.0);
    counted(s.block);
    EXPECT_EQ(allocations, 0) << "set up at " << s.rate << " Hz, " << s.block << " frames";
  }
}

// The linked classes with their side-chain live: a stereo main bus and a stereo key, or the
// side-chain class's mono pair, in blocks up to the announced size and beyond.
TEST_P(ModuleProcessingCallAllocations, LinkedClassesWithASideChainAllocateNothing)
{
  const std::int32_t size = GetParam();
  constexpr std::int32_t kBlock = 512;
  for (const std::int32_t channels : {2, 1}) {
    VexaTintrelLinked plug(channels == 2 ? kVexaTintrelStereoConfig : kVexaTintrelSidechainConfig, channels);
    plug.Initialize(true);
    plug.ActivateBus(kMediaAudio, kDirectionInput, 1, true);
    ProcessingCall call(plug);
    ASSERT_EQ(call.Setup({vst3::kRealtime, size, kBlock, 48000}), HostResult::Ok);

    const auto signal = hosting::make_test_signal(3 * kBlock, 48000);
    std::vector<std::vector<double>> wide(5, signal);  // 2 main, 2 key, 1 spare; outputs below
    std::vector<std::vector<float>> narrow(5, std::vector<float>(signal.begin(), signal.end()));
    std::vector<std::vector<double>> out(2, std::vector<double>(signal.size()));
    std::vector<std::vector<float>> out32(2, std::vector<float>(signal.size()));
    double* main64[] = {wide[0].data(), wide[1].data()};
    double* key64[] = {wide[2].data(), wide[3].data()};
    double* out64[] = {out[0].data(), out[1].data()};
    float* main32[] = {narrow[0].data(), narrow[1].data()};
    float* key32[] = {narrow[2].data(), narrow[3].data()};
    float* outp32[] = {out32[0].data(), out32[1].data()};
    vst3::AudioBusBuffers ins[2]{}, outs{};
    ins[0].numChannels = ins[1].numChannels = outs.numChannels = channels;
    if (size == vst3::kSample64) {
      ins[0].channelBuffers64 = main64;
      ins[1].channelBuffers64 = key64;
      outs.channelBuffers64 = out64;
    } else {
      ins[0].channelBuffers32 = main32;
      ins[1].channelBuffers32 = key32;
      outs.channelBuffers32 = outp32;
    }
    auto changes = hosting::make_ref<hosting::ParameterChanges>();
    vst3::ProcessData data{};
    data.symbolicSampleSize = size;
    data.numInputs = 2;
    data.inputs = ins;
    data.numOutputs = 1;
    data.outputs = &outs;
    data.inputParameterChanges = changes.get();

    data.numSamples = kBlock;
    call.Process(data);
    allocations = 0;
    counting = true;
    for (const std::int32_t frames : {kBlock, 1, 3 * kBlock, 0}) {
      data.numSamples = frames;
      call.Process(data);
    }
    const bool wasLive = call.AuxWasLive();
    data.numInputs = 1;  // the side-chain's buffers gone: the main input keys
    data.numSamples = kBlock;
    call.Process(data);
    counting = false;
    EXPECT_TRUE(wasLive);
    EXPECT_FALSE(call.AuxWasLive());
    EXPECT_EQ(allocations, 0) << channels << " channel(s)";
  }
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, ModuleProcessingCallAllocations,
                         ::testing::Values(vst3::kSample32, vst3::kSample64),
                         [](const auto& info) { return info.param == vst3::kSample64 ? "Float64" : "Float32"; });

}  // namespace
}  // namespace Vexa::test
