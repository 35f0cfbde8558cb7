// The processing call allocates nothing: every operator new on the calling thread is
// counted while Process runs, around the real plug-in object. Its own executable, since it
// replaces the global allocation functions.

#include "framework/vst3/processing_call.h"
#include "hosting/parameter_changes.h"
#include "hosting/test_signal.h"
#include "plugin/vexa_tintrel.h"
#include "tests/support/host_call.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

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

INSTANTIATE_TEST_SUITE_P(SampleSizes, ModuleProcessingCallAllocations,
                         ::testing::Values(vst3::kSample32, vst3::kSample64),
                         [](const auto& info) { return info.param == vst3::kSample64 ? "Float64" : "Float32"; });

}  // namespace
}  // namespace Vexa::test
