// Shared gain: one gain signal multiplied into N signals.

#include "dsp/tools/apply_shared_gain_filter.h"
#include "dsp/tools/apply_gain_filter.h"
#include "tests/support/filter_rig.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

TEST(ApplySharedGain, PortsAreTheGainThenOneSignalPerChannel)
{
  Vexa::ApplySharedGainFilter<double> f(2);
  EXPECT_EQ(f.get_input_port_count(), 3);
  EXPECT_EQ(f.get_output_port_count(), 2);
}

TEST(ApplySharedGain, EveryChannelGetsTheSameGain)
{
  Vexa::ApplySharedGainFilter<double> f(3);
  Vexa::test::FilterRig rig(f);
  // port 0: the gain; ports 1 .. 3: channels 0 .. 2; the outputs channel after channel
  const auto out = rig.block_all({{0.5, 0, -1}, {2, 3, 4}, {-2, 1, 0.5}, {8, 8, 8}});
  EXPECT_EQ(out, (std::vector<double>{1, 0, -4, -1, 0, -0.5, 4, 0, -8}));
}

// Each product is ApplyGainFilter's for the same gain and signal, bit for bit.
TEST(ApplySharedGain, OneChannelIsApplyGainBitForBit)
{
  const std::vector<double> gain{0.1, 1.0 / 3, 0.999999, 1e-300, -0.7};
  const std::vector<double> signal{0.3, -1.0 / 7, 2e-5, 1e10, 0.123456789};
  Vexa::ApplySharedGainFilter<double> shared(1);
  Vexa::ApplyGainFilter<double> pairwise(1);
  Vexa::test::FilterRig sharedRig(shared);
  Vexa::test::FilterRig pairwiseRig(pairwise);
  EXPECT_EQ(sharedRig.block(gain, signal), pairwiseRig.block(gain, signal));
}

TEST(ApplySharedGain, RefusesFewerThanOneChannel)
{
  EXPECT_THROW(Vexa::ApplySharedGainFilter<double>(0), std::out_of_range);
}

}  // namespace
