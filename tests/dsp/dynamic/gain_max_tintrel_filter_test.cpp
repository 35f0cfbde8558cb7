// The expander curve at hand-checkable points, its settings and refusals, and the table
// it starts with.

#include "dsp/dynamic/gain_max_tintrel_filter.h"
#include "dsp/dynamic/shared_gain_tables.h"
#include "tests/support/filter_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Vexa::GainMaxTintrelFilter;
using Vexa::test::FilterRig;

constexpr std::uint64_t kSize = 0x40000;
constexpr std::uint64_t kResolution = 1024;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct CurvePoint
{
  double ratio;
  double color;
  double quality;
  double x;         // threshold-normalised power
  double expected;  // gain, within 5e-8
};

void PrintTo(const CurvePoint& p, std::ostream* os)
{
  *os << "ratio " << p.ratio << ", colour " << p.color << ", quality " << p.quality << ", x " << p.x;
}

class ExpanderCurve : public ::testing::TestWithParam<CurvePoint>
{};

// Maximum reduction -60 dB and softness 0.0001 throughout.
TEST_P(ExpanderCurve, MatchesTheWorkedPoints)
{
  const auto& p = GetParam();
  GainMaxTintrelFilter<double> f(1, 16, 4);
  f.set_ratio(p.ratio);
  f.set_max_reduction(-60);
  f.set_softness(0.0001);
  f.set_color(p.color);
  f.set_quality(p.quality);
  EXPECT_NEAR(f.compute_gain(p.x), p.expected, 5e-8);
}

INSTANTIATE_TEST_SUITE_P(Points, ExpanderCurve,
                         ::testing::Values(CurvePoint{2, 0, 0.01, 0, 0.000001},
                                           CurvePoint{2, 0, 0.01, 1.0 / 1024, 0.0312500},
                                           CurvePoint{2, 0, 0.01, 0.5, 0.7071061}, CurvePoint{2, 0, 0.01, 1, 0.9994245},
                                           CurvePoint{2, 0, 0.01, 2, 0.9999990}, CurvePoint{2, 0.5, 0.01, 1, 1.4994245},
                                           CurvePoint{2, 0.5, 0.01, 0.5, 1.1637889},
                                           CurvePoint{2, 0.5, 0.01, 2, 1.4566818},
                                           CurvePoint{2, 0.5, 0.01, 0, 0.000001},  // no colour at silence
                                           CurvePoint{3, 0, 0.01, 0, 0.001}, CurvePoint{3, 0, 0.01, 0.5, 0.5000000}));

// Silence uses M^(1 / (r - 1)); the smallest non-zero power already uses the full curve.
TEST(ExpanderCurve, SilenceAndNegativeZeroTakeTheFloorFormula)
{
  GainMaxTintrelFilter<double> f(1, 16, 4);
  f.set_ratio(2);
  f.set_max_reduction(-60);
  EXPECT_EQ(f.compute_gain(0.0), f.compute_gain(-0.0));
  EXPECT_NEAR(f.compute_gain(0.0), 1e-6, 1e-18);
  EXPECT_NEAR(f.compute_gain(1e-300), 0.001, 1e-9);  // the limit of the curve: sqrt(M)
}

TEST(ExpanderCurve, NegativeColourLowersTheGainAtTheThreshold)
{
  GainMaxTintrelFilter<double> f(1, 16, 4);
  f.set_ratio(2);
  f.set_max_reduction(-60);
  f.set_quality(0.01);
  const double plain = f.compute_gain(1);
  EXPECT_NO_THROW(f.set_color(-0.5));
  EXPECT_NEAR(f.compute_gain(1), plain - 0.5, 1e-12);
}

TEST(ExpanderCurve, ConstructedTableHoldsTheDefaultCurve)
{
  GainMaxTintrelFilter<double> f(1, kSize, kResolution);
  EXPECT_FALSE(f.is_rebuilding());
  EXPECT_EQ(f.get_ratio(), 1.0);
  EXPECT_EQ(f.get_softness(), 0.0001);
  EXPECT_EQ(f.get_max_reduction(), 0.01);
  EXPECT_EQ(f.get_color(), 0.0);
  EXPECT_EQ(f.get_quality(), 0.0);
  // Ratio 1: entry 0 is 0^... = 0 and every other entry is exactly 1.
  EXPECT_EQ(f.get_table_entry(0), 0.0);
  for (std::uint64_t j = 1; j < kSize; ++j) {
    ASSERT_EQ(f.get_table_entry(j), 1.0) << "entry " << j;
  }
}

// No rebuild is pending after construction: blocks read the table.
TEST(ExpanderCurve, BlocksAfterConstructionReadTheTable)
{
  GainMaxTintrelFilter<double> f(1, kSize, kResolution);
  f.set_threshold(0.25);
  FilterRig rig(f);
  EXPECT_EQ(rig.block({0, 0.25 / 2048, 0.25, 75}), (std::vector<double>{0, 0, 1, 1}));
}

TEST(ExpanderCurve, MaxReductionIsStoredAsAPowerRatio)
{
  GainMaxTintrelFilter<double> f(1, 16, 4);
  f.set_max_reduction(-60);
  EXPECT_NEAR(f.get_max_reduction(), 0.000001, 1e-21);
  f.set_max_reduction(0);
  EXPECT_EQ(f.get_max_reduction(), 1.0);
  f.set_max_reduction(-20);
  EXPECT_NEAR(f.get_max_reduction(), 0.01, 1e-17);
}

struct RefusalCase
{
  bool softness;  // set_softness, else set_quality
  double value;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << (c.softness ? "softness " : "quality ") << c.value; }

class ExpanderRefusal : public ::testing::TestWithParam<RefusalCase>
{};

TEST_P(ExpanderRefusal, StoresNothingAndStartsNoJob)
{
  const auto [softness, value] = GetParam();
  GainMaxTintrelFilter<double> f(1, 256, 16);
  std::vector<double> before(256);
  for (std::uint64_t j = 0; j < 256; ++j) {
    before[j] = f.get_table_entry(j);
  }
  try {
    softness ? f.set_softness(value) : f.set_quality(value);
    ADD_FAILURE() << "accepted " << value;
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()), softness ? "Softness factor must be strictly positive value"
                                              : "Quality factor must be a strictly positive value");
  }
  EXPECT_EQ(f.get_softness(), 0.0001);
  EXPECT_EQ(f.get_quality(), 0.0);
  EXPECT_FALSE(f.is_rebuilding());
  for (std::uint64_t j = 0; j < 256; ++j) {
    EXPECT_EQ(f.get_table_entry(j), before[j]);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, ExpanderRefusal,
                         ::testing::Values(RefusalCase{true, 0}, RefusalCase{true, -1}, RefusalCase{true, kNaN},
                                           RefusalCase{false, 0}, RefusalCase{false, -1}, RefusalCase{false, kNaN}));

TEST(ExpanderCurve, ColourAndMaxReductionAcceptAnyValue)
{
  GainMaxTintrelFilter<double> f(1, 16, 4);
  EXPECT_NO_THROW(f.set_color(-3));
  EXPECT_NO_THROW(f.set_color(7));
  EXPECT_NO_THROW(f.set_max_reduction(12));
  EXPECT_NO_THROW(f.set_max_reduction(-300));
  f.wait_for_rebuild();
  EXPECT_EQ(f.get_color(), 7.0);
}

}  // namespace

// The curve written out point by point, in the order of its definition: what compute_gain
// returned before the direct path computed in batches.
struct DirectCase
{
  const char* name;
  double ratio, softness, color, quality, max_reduction_db;
  double inverse;  // reciprocal of the threshold
};

double formula(const DirectCase& c, double x)
{
  const double m = std::pow(10.0, c.max_reduction_db / 10);
  const double r1 = c.ratio - 1;
  if (x == 0) {
    return std::pow(m, 1 / r1);
  }
  const double d = -5 * std::log10(std::pow(m, 2 / r1) + x * x);
  const double dd = d * d;
  return std::pow(10.0, ((std::sqrt(dd + c.softness) + d) / -40) * r1) + c.color * std::exp(-(dd * c.quality));
}

void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.name; }

class ExpanderDirectPath : public ::testing::TestWithParam<DirectCase>
{};

// Levels from silence to far above the table, negative ones too, in a block whose length
// is no multiple of a batch: every gain equals compute_gain and the formula, bit for bit.
TEST_P(ExpanderDirectPath, EqualsComputeGainAndTheFormulaBitForBit)
{
  const DirectCase& c = GetParam();
  GainMaxTintrelFilter<double> f(1, 16, 4);
  f.set_ratio(c.ratio);
  f.set_softness(c.softness);
  f.set_color(c.color);
  f.set_quality(c.quality);
  f.set_max_reduction(c.max_reduction_db);
  f.wait_for_rebuild();
  std::vector<double> levels = {0, -0.0, 1e-300, -1e-3, 5e-5, 1 / c.inverse};
  for (int k = 0; k < 197; ++k) {
    levels.push_back(std::pow(10.0, -9 + k * 0.0531) * 1.000123 / c.inverse);  // -90 ... +15 dB re. 1
  }
  std::vector<double> gains(levels.size());
  for (const std::size_t n : {levels.size(), std::size_t{7}, std::size_t{8}, std::size_t{0}}) {
    std::fill(gains.begin(), gains.end(), -1.0);
    f.compute_gains(levels.data(), c.inverse, gains.data(), static_cast<std::int64_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
      const double x = c.inverse * levels[i];
      ASSERT_EQ(gains[i], f.compute_gain(x)) << "level " << levels[i] << " of " << n;
      ASSERT_EQ(gains[i], formula(c, x)) << "level " << levels[i] << " of " << n;
    }
    if (n < gains.size()) {
      EXPECT_EQ(gains[n], -1.0) << "wrote past " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, ExpanderDirectPath,
                         ::testing::Values(DirectCase{"SerialPreset", 2, 1, 0, 0.01, -60, 1000},
                                           DirectCase{"Coloured", 2, 0.0001, 0.5, 0.01, -60, 1},
                                           DirectCase{"NegativeColourSteep", 7.5, 0.01, -0.3, 0.2, -40, 0.25},
                                           DirectCase{"GentleWideKnee", 1.5, 100, 0.1, 0.05, -20, 31.6}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ratio 1 without colour (the constructor's curve) is flat: every point whose square is
// positive and finite is 1, computed without the standard functions. Bit for bit the
// formula's value, also for the points it leaves to the formula (0, squares that underflow
// to 0 and give NaN, squares that overflow), on the direct path and in the table.
TEST(ExpanderCurve, TheFlatCurveOfRatioOneGivesTheFormulaBitForBit)
{
  const double inf = std::numeric_limits<double>::infinity();
  for (const double max_reduction_db : {-20.0, -60.0, -0.5}) {
    const DirectCase c{"Flat", 1, 0.0001, 0, 0.01, max_reduction_db, 1};
    GainMaxTintrelFilter<double> f(1, 64, 8);
    f.set_max_reduction(max_reduction_db);
    f.set_quality(0.01);
    f.wait_for_rebuild();
    std::vector<double> levels = {0, -0.0, 1e-300, -1e-170, 1e-150, 0.125, -3, 1e100, 1e200, inf, -inf, kNaN};
    for (int k = 0; k < 37; ++k) {
      levels.push_back(std::pow(10.0, -9 + k * 0.31));
    }
    std::vector<double> gains(levels.size());
    f.compute_gains(levels.data(), 1, gains.data(), static_cast<std::int64_t>(levels.size()));
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const double x = levels[i];
      const double expected = x * x - x * x == 0 || x == 0 ? formula(c, x) : 1.0;  // see the big-level test below
      EXPECT_EQ(std::bit_cast<std::uint64_t>(gains[i]), std::bit_cast<std::uint64_t>(expected))
          << "level " << x << ", max reduction " << max_reduction_db << ": " << gains[i] << " vs " << expected;
    }
    for (std::uint64_t j = 0; j < 64; ++j) {
      const double expected = formula(c, static_cast<double>(j) / 8);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(f.get_table_entry(j)), std::bit_cast<std::uint64_t>(expected))
          << "entry " << j;
    }
  }
}

// A detector level whose square is not finite has no level in decibels: it gets 1, the
// curve's limit far above the threshold, on the direct path; the table path gives its last
// entry (the curve at the top of the table). Both are finite.
TEST(ExpanderCurve, LevelsWithoutAFiniteSquareGetAFiniteGainOnBothPaths)
{
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> levels = {kNaN, inf, -inf, 1e200, -1e200, 2e154};
  GainMaxTintrelFilter<double> f(1, kSize, kResolution);
  f.set_ratio(2);
  f.set_max_reduction(-60);
  f.set_color(0.5);
  f.set_quality(0.01);
  f.wait_for_rebuild();
  std::vector<double> gains(levels.size());
  f.compute_gains(levels.data(), 1, gains.data(), static_cast<std::int64_t>(levels.size()));
  for (std::size_t i = 0; i < levels.size(); ++i) {
    EXPECT_EQ(f.compute_gain(levels[i]), 1.0) << levels[i];
    EXPECT_EQ(gains[i], 1.0) << levels[i];
  }
  FilterRig rig(f);
  for (const double g : rig.block(levels)) {
    EXPECT_EQ(g, f.get_table_entry(kSize - 1));
  }
  EXPECT_TRUE(std::isfinite(f.get_table_entry(kSize - 1)));
}

// A later construction copies the table the first one filled: every entry has the bits a
// fill writes, compute_gain(j / resolution).
TEST(ExpanderCurve, ConstructionsShareTheTableBitForBit)
{
  GainMaxTintrelFilter<double> first(1, kSize, kResolution);
  GainMaxTintrelFilter<double> second(1, kSize, kResolution);
  for (std::uint64_t j = 0; j < kSize; ++j) {
    const double fill = second.compute_gain(static_cast<double>(j) / kResolution);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(second.get_table_entry(j)), std::bit_cast<std::uint64_t>(fill))
        << "entry " << j;
  }
}

// The store hands a table only to the same size, resolution and settings, bit for bit
// (its own instantiation here, so the filters' tables are not involved).
TEST(SharedGainTables, SharesOnlyForTheSameKey)
{
  using Tables = Vexa::SharedGainTables<double, 2>;
  const std::vector<double> table = {0.5, 0.25, 0.125};
  const Tables::Key key{3, 4, {2.0, 0.0}};
  EXPECT_EQ(Tables::find(key), nullptr);
  Tables::keep(key, table.data());
  const auto kept = Tables::find(key);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(std::vector<double>(kept.get(), kept.get() + 3), table);
  for (const Tables::Key other : {Tables::Key{3, 8, {2.0, 0.0}}, Tables::Key{3, 4, {2.0, -0.0}},
                                  Tables::Key{3, 4, {std::nextafter(2.0, 3.0), 0.0}}}) {
    EXPECT_EQ(Tables::find(other), nullptr);
  }
}

// A full store gives up the table used least recently and keeps every other; a filter
// that reads the one given up still has it.
TEST(SharedGainTables, AFullStoreGivesUpTheTableUsedLeastRecently)
{
  using Tables = Vexa::SharedGainTables<double, 3>;
  const auto key = [](double r) { return Tables::Key{2, 1, {r, 0.0, 0.0}}; };
  for (std::size_t k = 0; k < Tables::kLimit; ++k) {
    const std::vector<double> table{static_cast<double>(k) + 1, -static_cast<double>(k) - 1};
    Tables::keep(key(static_cast<double>(k)), table.data());
  }
  const auto user = Tables::find(key(0));
  for (std::size_t k = 1; k < Tables::kLimit; ++k) {
    ASSERT_NE(Tables::find(key(static_cast<double>(k))), nullptr);  // 0 is now the oldest
  }
  const std::vector<double> last{99, -99};
  Tables::keep(key(99), last.data());
  EXPECT_EQ(Tables::find(key(0)), nullptr);
  for (const double r : {1.0, 2.0, static_cast<double>(Tables::kLimit - 1)}) {
    const auto kept = Tables::find(key(r));
    ASSERT_NE(kept, nullptr) << r;
    EXPECT_EQ(std::vector<double>(kept.get(), kept.get() + 2), (std::vector<double>{r + 1, -r - 1})) << r;
  }
  ASSERT_NE(Tables::find(key(99)), nullptr);
  EXPECT_EQ(Tables::find(key(99))[0], 99.0);
  EXPECT_EQ(user[1], -1.0);  // the table given up, still read by its user
}
