// One input sample that is NaN, infinite or too large to square, through the built bundle
// at both sample sizes: it spoils its own output sample only, and from the next block on
// the instance gives exactly what a fresh instance gives for the same input.

#include "bad_samples.h"
#include "bundle_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Vexa::test {
namespace {

using hosting::Precision;

constexpr double kRate = 48000;
constexpr std::int32_t kBlock = 256;
constexpr std::size_t kBadBlock = 4;
constexpr std::size_t kBadAt = kBadBlock * kBlock + 100;
constexpr std::size_t kBlocks = 8;

class ModuleBadSample : public ::testing::TestWithParam<BadSample>
{};

TEST_P(ModuleBadSample, SpoilsOneSampleAndTheNextBlockEqualsAFreshInstance)
{
  const BadSample& c = GetParam();
  const Precision precision = c.bits == 64 ? Precision::Float64 : Precision::Float32;
  auto plugin = NewInstance();
  auto fresh = NewInstance();
  WaitForSettledTable(*plugin, kRate, kBlock, precision);
  WaitForSettledTable(*fresh, kRate, kBlock, precision);

  auto input = hosting::make_test_signal(kBlocks * kBlock, kRate);
  input[kBadAt] = c.value;
  const auto out = Render(*plugin, input, kBlock);
  const std::vector<double> later(input.begin() + (kBadBlock + 1) * kBlock, input.end());
  const auto fresh_out = Render(*fresh, later, kBlock);

  for (std::size_t i = kBadBlock * kBlock; i < (kBadBlock + 1) * kBlock; ++i) {
    if (i != kBadAt) {
      ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
    }
  }
  for (std::size_t i = 0; i < later.size(); ++i) {
    ASSERT_EQ(out[(kBadBlock + 1) * kBlock + i], fresh_out[i]) << "sample " << i << " after the spoilt block";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleBadSample, ::testing::ValuesIn(AllBadSamples()), BadSampleName);

}  // namespace
}  // namespace Vexa::test
