// One bad input sample through the processing call and the real plug-in object while the
// gain table is being rebuilt, at both sample sizes: the direct path's side of what the
// bundle test checks on the table path. The object is driven directly so the test can see
// that the blocks compared really ran while the rebuild was still going.

#include "bad_samples.h"
#include "framework/vst3/processing_call.h"
#include "hosting/test_signal.h"
#include "plugin/vexa_tintrel.h"
#include "tests/support/host_call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vexa::test {
namespace {

constexpr double kRate = 48000;
constexpr std::int32_t kBlock = 256;
constexpr std::int32_t kBadBlock = 4;
constexpr std::int32_t kBlocks = 8;
constexpr std::size_t kBadAt = kBadBlock * kBlock + 100;
constexpr vst3::ParamID kSlope = 4;

// A plug-in object behind its processing call, set up for real-time blocks of kBlock.
struct Instance
{
  Instance(const std::vector<double>& input, std::int32_t sampleSize) : call(plug), host(input, sampleSize, 0.0)
  {
    plug.Initialize(true);
    call.Setup({vst3::kRealtime, sampleSize, kBlock, kRate});  // waits for the table
  }

  /// Block b of the signal; `slope`, when not negative, is queued with it.
  void Block(std::int32_t b, double slope = -1)
  {
    const auto at = static_cast<std::size_t>(b) * kBlock;
    host.in64p = host.in64.data() + at;
    host.out64p = host.out64.data() + at;
    host.in32p = host.in32.data() + at;
    host.out32p = host.out32.data() + at;
    host.data.numSamples = kBlock;
    host.changes->clear();
    if (slope >= 0) {
      host.changes->add(kSlope, slope);
    }
    call.Process(host.data);
  }

  double Out(std::size_t i) const
  {
    return host.data.symbolicSampleSize == vst3::kSample64 ? host.out64[i] : static_cast<double>(host.out32[i]);
  }

  VexaTintrel plug;
  ProcessingCall call;
  HostCall host;
};

class ProcessingCallBadSample : public ::testing::TestWithParam<BadSample>
{};

TEST_P(ProcessingCallBadSample, OnTheDirectPathTheNextBlockEqualsAFreshInstance)
{
  const BadSample& c = GetParam();
  const std::int32_t sampleSize = c.bits == 64 ? vst3::kSample64 : vst3::kSample32;
  auto input = hosting::make_test_signal(kBlocks * kBlock, kRate);
  input[kBadAt] = c.value;

  bool observed = false;
  for (int attempt = 0; attempt < 20 && !observed; ++attempt) {
    const double slope = 0.3 + 0.01 * attempt;  // a new curve each attempt: both instances rebuild
    auto spoilt = std::make_unique<Instance>(input, sampleSize);
    auto fresh = std::make_unique<Instance>(input, sampleSize);
    for (std::int32_t b = 0; b < kBadBlock; ++b) {
      spoilt->Block(b);
    }
    spoilt->Block(kBadBlock, slope);
    fresh->Block(kBadBlock + 1, slope);
    for (std::int32_t b = kBadBlock + 1; b < kBlocks; ++b) {
      if (b > kBadBlock + 1) {
        fresh->Block(b);
      }
      spoilt->Block(b);
    }
    if (!spoilt->plug.GetGainExpanderFilter().is_rebuilding() || !fresh->plug.GetGainExpanderFilter().is_rebuilding()) {
      continue;  // a rebuild finished before the last block: try again
    }
    observed = true;
    for (std::size_t i = kBadBlock * kBlock; i < (kBadBlock + 1) * kBlock; ++i) {
      if (i != kBadAt) {
        ASSERT_TRUE(std::isfinite(spoilt->Out(i))) << "sample " << i;
      }
    }
    for (std::size_t i = (kBadBlock + 1) * kBlock; i < input.size(); ++i) {
      ASSERT_EQ(spoilt->Out(i), fresh->Out(i)) << "sample " << i;
    }
  }
  EXPECT_TRUE(observed) << "every rebuild finished before the last block";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessingCallBadSample, ::testing::ValuesIn(AllBadSamples()), BadSampleName);

}  // namespace
}  // namespace Vexa::test
