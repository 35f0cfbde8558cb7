// The gain table's index rules, the threshold and the refused settings, with a curve
// (gain = normalised power) whose outputs name the table entry they came from.

#include "dsp/dynamic/gain_filter.h"
#include "tests/support/filter_rig.h"
#include "tests/support/probe_gain_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Vexa::test::FilterRig;
using Vexa::test::ProbeGainFilter;

constexpr std::uint64_t kSize = 0x40000;
constexpr std::uint64_t kResolution = 1024;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<double> table_of(const ProbeGainFilter& f)
{
  std::vector<double> t(f.get_table_size());
  for (std::uint64_t j = 0; j < t.size(); ++j) {
    t[j] = f.get_table_entry(j);
  }
  return t;
}

struct IndexCase
{
  double input;         // a power, with threshold 0.25
  std::uint64_t entry;  // the entry the table path must read
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << "input " << c.input << " -> entry " << c.entry; }

class GainTableIndex : public ::testing::TestWithParam<IndexCase>
{};

// v = input / threshold * resolution, truncated toward zero: entries below the table's
// end are read as they are; the rest (beyond the table, v <= -1, NaN) reads the last entry.
TEST_P(GainTableIndex, TruncatesTheNormalisedPower)
{
  const auto [input, entry] = GetParam();
  ProbeGainFilter f(1, kSize, kResolution);
  f.set_threshold(0.25);  // inverse threshold exactly 4
  ASSERT_FALSE(f.is_rebuilding());
  FilterRig rig(f);
  const auto out = rig.block({input});
  EXPECT_EQ(out[0], static_cast<double>(entry) / kResolution);
  EXPECT_EQ(out[0], f.get_table_entry(entry));
}

INSTANTIATE_TEST_SUITE_P(Threshold025, GainTableIndex,
                         ::testing::Values(IndexCase{0.25, 1024},      // at the threshold
                                           IndexCase{0.25 / 2048, 0},  // v = 0.5
                                           IndexCase{0.25 * 1.5, 1536},
                                           IndexCase{0.25 * 1535.999 / 1024, 1535},  // truncated, not rounded
                                           IndexCase{0, 0},
                                           IndexCase{0.25 * 262143.0 / 1024, 262143},       // the last entry itself
                                           IndexCase{0.25 * 262144.0 / 1024, 262143},       // one past the table
                                           IndexCase{75, 262143}, IndexCase{1e12, 262143},  // v does not fit in 32 bits
                                           IndexCase{kInf, 262143}, IndexCase{-0.25 / 2048, 0},  // -1 < v < 0
                                           IndexCase{-0.25 / 1024, 262143},                      // v = -1
                                           IndexCase{-0.25, 262143}, IndexCase{kNaN, 262143}));

TEST(GainFilter, ConstructedWithDefaultsAndAValidTable)
{
  ProbeGainFilter f(2, 16, 4);
  EXPECT_EQ(f.get_threshold(), 1.0);
  EXPECT_EQ(f.get_ratio(), 1.0);
  EXPECT_EQ(f.get_table_size(), 16u);
  EXPECT_EQ(f.get_table_resolution(), 4u);
  EXPECT_FALSE(f.is_rebuilding());
  EXPECT_EQ(f.get_input_port_count(), 2);
  EXPECT_EQ(f.get_output_port_count(), 2);
  EXPECT_EQ(f.get_output_history(), 0);
  for (std::uint64_t j = 0; j < 16; ++j) {
    EXPECT_EQ(f.get_table_entry(j), j / 4.0);
  }
  // Each channel reads its own input.
  FilterRig rig(f);
  EXPECT_EQ(rig.block({0.5, 9}, {1.25, -3}), (std::vector<double>{0.5, 3.75, 1.25, 3.75}));
}

// The threshold only rescales the input: no job, the table untouched.
TEST(GainFilter, ThresholdChangesTheNextBlockWithoutTouchingTheTable)
{
  ProbeGainFilter f(1, kSize, kResolution);
  FilterRig rig(f);
  EXPECT_EQ(rig.block({0.5}), std::vector<double>{0.5});
  const auto before = table_of(f);
  f.set_threshold(0.125);
  EXPECT_FALSE(f.is_rebuilding());
  EXPECT_EQ(rig.block({0.5}), std::vector<double>{4.0});
  EXPECT_EQ(table_of(f), before);
  EXPECT_EQ(f.jobs.load(), 0);
}

struct RefusalCase
{
  bool threshold;  // set_threshold, else set_ratio
  double value;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << (c.threshold ? "threshold " : "ratio ") << c.value; }

class GainFilterRefusal : public ::testing::TestWithParam<RefusalCase>
{};

TEST_P(GainFilterRefusal, StoresNothingAndStartsNoJob)
{
  const auto [threshold, value] = GetParam();
  ProbeGainFilter f(1, 64, 8);
  f.set_threshold(0.5);
  const auto before = table_of(f);
  try {
    threshold ? f.set_threshold(value) : f.set_ratio(value);
    ADD_FAILURE() << "accepted " << value;
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()),
              threshold ? "Threshold factor must be strictly positive value" : "Ratio factor must be higher than 0");
  }
  EXPECT_EQ(f.get_threshold(), 0.5);
  EXPECT_EQ(f.get_ratio(), 1.0);
  EXPECT_FALSE(f.is_rebuilding());
  f.wait_for_rebuild();
  EXPECT_EQ(f.jobs.load(), 0);
  EXPECT_EQ(table_of(f), before);
}

INSTANTIATE_TEST_SUITE_P(Values, GainFilterRefusal,
                         ::testing::Values(RefusalCase{true, 0}, RefusalCase{true, -1}, RefusalCase{true, kNaN},
                                           RefusalCase{false, 0}, RefusalCase{false, -2}, RefusalCase{false, kNaN}));

TEST(GainFilter, RatioOfOneIsAccepted)
{
  ProbeGainFilter f(1, 16, 4);
  EXPECT_NO_THROW(f.set_ratio(1));
  f.wait_for_rebuild();
  EXPECT_EQ(f.get_ratio(), 1.0);
}

// A curve that forgets to stop the rebuild in its own destructor: its job could still run
// its compute_gain after it is gone. The base ends the process instead of letting it race.
class ForgetfulCurve final : public Vexa::GainFilter<double>
{
public:
  ForgetfulCurve() : GainFilter<double>(1, 64, 8) { recompute_gain_table(); }
  double compute_gain(double x) const override { return x; }
};

TEST(GainFilterDeathTest, ACurveThatDoesNotStopTheRebuildInItsDestructorEndsTheProcess)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ForgetfulCurve curve;
        curve.set_ratio(2);
        curve.wait_for_rebuild();
      },
      "stop_rebuild_thread");
  // Without a rebuild ever asked for there is nothing to race with.
  {
    ForgetfulCurve idle;
  }
}

}  // namespace
