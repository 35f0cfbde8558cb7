// Make-up volume set in decibels of amplitude.

#include "dsp/tools/volume_filter.h"
#include "tests/support/filter_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct VolumeCase
{
  double db;
  double linear;
  // Largest absolute error allowed; 0 demands the exact value.
  double tolerance;
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.db << " dB -> " << c.linear; }

class VolumeDecibels : public ::testing::TestWithParam<VolumeCase>
{};

// Amplitude decibels: linear = 10^(dB / 20), so 20 dB is a factor of 10. The power formula with dB
// / 10 would give 100.
TEST_P(VolumeDecibels, ConvertsAsAmplitude)
{
  const auto [db, linear, tolerance] = GetParam();
  Vexa::VolumeFilter<double> f(1);
  f.set_volume_db(db);
  EXPECT_NEAR(f.get_volume(), linear, tolerance);
}

// The tolerance for -6 dB covers the six digits to which the expected value is rounded. At -200 dB
// it has to shrink with the result, because 5e-7 would accept even 0 in place of 1e-10.
INSTANTIATE_TEST_SUITE_P(Points, VolumeDecibels,
                         ::testing::Values(VolumeCase{0, 1, 0}, VolumeCase{20, 10, 0}, VolumeCase{-6, 0.501187, 5e-7},
                                           VolumeCase{40, 100, 0}, VolumeCase{-200, 1e-10, 1e-24}));

TEST(Volume, DefaultIsOneAndScalesEveryChannel)
{
  Vexa::VolumeFilter<double> f(2);
  EXPECT_EQ(f.get_volume(), 1.0);
  f.set_volume_db(20);
  Vexa::test::FilterRig rig(f);
  EXPECT_EQ(rig.block({1, -2}, {0.5, 3}), (std::vector<double>{10, -20, 5, 30}));
}

}  // namespace
