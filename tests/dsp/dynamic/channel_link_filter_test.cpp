// Channel link: the larger of N inputs, sample by sample, into one output.

#include "dsp/dynamic/channel_link_filter.h"
#include "tests/support/filter_rig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ChannelLink, PortsAndNoHistory)
{
  Vexa::ChannelLinkFilter<double> f(3);
  EXPECT_EQ(f.get_input_port_count(), 3);
  EXPECT_EQ(f.get_output_port_count(), 1);
  // No output history is needed, since a sample of the result depends only on the inputs of the
  // same frame.
  EXPECT_EQ(f.get_output_history(), 0);
}

// The samples cover either channel being larger, ties, and a tiny value against 0, which must win
// although it is only 1e-300.
TEST(ChannelLink, TakesTheLargerInputAtEverySample)
{
  Vexa::ChannelLinkFilter<double> f(2);
  Vexa::test::FilterRig rig(f);
  EXPECT_EQ(rig.block({1, 5, 0, 2, 0}, {3, 4, 0, 2, 1e-300}), (std::vector<double>{3, 5, 0, 2, 1e-300}));
}

// 1e-310 is subnormal, so this also fails if small values are flushed to zero on the way.
TEST(ChannelLink, OneChannelPassesThrough)
{
  Vexa::ChannelLinkFilter<double> f(1);
  Vexa::test::FilterRig rig(f);
  EXPECT_EQ(rig.block({0.25, 7, 1e-310}), (std::vector<double>{0.25, 7, 1e-310}));
}

// The linked chain's promise: equal channels give the one-channel value itself.
TEST(ChannelLink, EqualInputsGiveThatValueBitForBit)
{
  Vexa::ChannelLinkFilter<double> f(4);
  Vexa::test::FilterRig rig(f);
  const std::vector<double> x{0.1, 1.0 / 3, 2e-308, 4.9e-324, kInf, 0.0};
  const auto out = rig.block_all({x, x, x, x});
  for (std::size_t i = 0; i < x.size(); ++i) {
    // The bits are compared because == would accept -0.0 for 0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(out[i]), std::bit_cast<std::uint64_t>(x[i])) << i;
  }
}

// A comparison with NaN is false, so a plain maximum keeps or drops it depending on operand order;
// hence the NaN visits each of the three channels in turn. The last frame has none and must give
// 3, showing that nothing carries over from earlier frames.
TEST(ChannelLink, ANaNOnAnyChannelGivesNaN)
{
  Vexa::ChannelLinkFilter<double> f(3);
  Vexa::test::FilterRig rig(f);
  const auto out = rig.block_all({{kNaN, 1, 1, 2}, {1, kNaN, 1, 3}, {1, 1, kNaN, 1}});
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_TRUE(std::isnan(out[1]));
  EXPECT_TRUE(std::isnan(out[2]));
  EXPECT_EQ(out[3], 3);
}

TEST(ChannelLink, ComputesNothingForAnEmptyBlock)
{
  Vexa::ChannelLinkFilter<double> f(2);
  Vexa::test::FilterRig rig(f);
  EXPECT_TRUE(rig.block({}, {}).empty());
}

// One channel is the smallest count accepted; the constructor itself throws for 0 and for negative
// counts.
TEST(ChannelLink, RefusesFewerThanOneChannel)
{
  EXPECT_THROW(Vexa::ChannelLinkFilter<double>(0), std::out_of_range);
  EXPECT_THROW(Vexa::ChannelLinkFilter<double>(-1), std::out_of_range);
}

}  // namespace
