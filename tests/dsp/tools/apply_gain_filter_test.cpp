// Gain application: gain times signal, per channel pair, with one frame of history.

#include "dsp/tools/apply_gain_filter.h"
#include "tests/support/filter_rig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ApplyGain, MultipliesGainBySignal)
{
  Vexa::ApplyGainFilter<double> f(1);
  ASSERT_EQ(f.get_input_port_count(), 2);
  ASSERT_EQ(f.get_output_port_count(), 1);
  EXPECT_EQ(f.get_output_history(), 1);
  Vexa::test::FilterRig rig(f);
  EXPECT_EQ(rig.block({0.5, 0, -1}, {2, 3, 4}), (std::vector<double>{1, 0, -4}));
}

TEST(ApplyGain, ChannelsUseTheirOwnPairOfInputs)
{
  Vexa::ApplyGainFilter<double> f(2);
  ASSERT_EQ(f.get_input_port_count(), 4);
  Vexa::test::FilterRig rig(f);
  // ports 0/1: gain and signal of channel 0; ports 2/3: those of channel 1
  const auto out = rig.block_all({{2, 3}, {5, 7}, {10, 100}, {-1, 0.5}});
  EXPECT_EQ(out, (std::vector<double>{10, 21, -10, 50}));
}

}  // namespace
