// The background rebuild of the gain table: the direct path while it runs, restart
// requests, the hand-back of the table, waiting, destruction with a job in flight, and
// curve setters interleaved with blocks while jobs run.

#include "dsp/dynamic/gain_max_tintrel_filter.h"
#include "dsp/dynamic/shared_gain_tables.h"
#include "tests/support/filter_rig.h"
#include "tests/support/probe_gain_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using Vexa::GainMaxTintrelFilter;
using Vexa::test::FilterRig;
using Vexa::test::ProbeGainFilter;

// Entry j must be compute_gain(j / resolution) under the current settings, bit for bit.
template <typename Filter>
::testing::AssertionResult table_matches_curve(const Filter& f)
{
  const auto r = static_cast<double>(f.get_table_resolution());
  for (std::uint64_t j = 0; j < f.get_table_size(); ++j) {
    const double expected = f.compute_gain(static_cast<double>(j) / r);
    const double entry = f.get_table_entry(j);
    if (std::memcmp(&entry, &expected, sizeof(double)) != 0) {
      return ::testing::AssertionFailure() << "entry " << j << " is " << entry << ", the curve gives " << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(Rebuild, SetterHandsBlocksToTheDirectPathUntilTheJobEnds)
{
  ProbeGainFilter f(1, 4096, 1024);
  FilterRig rig(f);
  const std::vector<double> input{0.3, 1.7, 0.0001};  // between table entries
  f.hold_at(0);
  f.set_ratio(2);
  f.wait_until_held();
  EXPECT_TRUE(f.is_rebuilding());
  EXPECT_EQ(rig.block(input), (std::vector<double>{0.3 * 2, 1.7 * 2, 0.0001 * 2}));

  f.release();
  f.wait_for_rebuild();
  EXPECT_FALSE(f.is_rebuilding());
  EXPECT_TRUE(table_matches_curve(f));
  // Quantised again: entries 307, 1740 and 0.
  EXPECT_EQ(rig.block(input), (std::vector<double>{307.0 / 1024 * 2, 1740.0 / 1024 * 2, 0}));
  EXPECT_EQ(f.jobs.load(), 1);
  EXPECT_EQ(f.passes.load(), 1);
}

TEST(Rebuild, SettersDuringAJobRestartItAndStartNoOther)
{
  ProbeGainFilter f(1, 4096, 1024);
  f.hold_at(100);
  f.set_ratio(2);
  f.wait_until_held();
  f.set_ratio(3);
  f.set_ratio(5);
  EXPECT_TRUE(f.is_rebuilding());
  f.release();
  f.wait_for_rebuild();
  EXPECT_EQ(f.jobs.load(), 1);
  EXPECT_EQ(f.passes.load(), 2);
  EXPECT_EQ(f.get_table_entry(4095), 4095.0 / 1024 * 5);
  EXPECT_TRUE(table_matches_curve(f));
}

// A request raised after the job's last look at it (it is computing the last entry) must
// still reach the table, though the job ends without seeing it.
TEST(Rebuild, RequestAfterTheLastCheckIsNotLost)
{
  ProbeGainFilter f(1, 64, 8);
  f.hold_at(63);
  f.set_ratio(2);
  f.wait_until_held();
  f.set_ratio(7);
  f.release();
  f.wait_for_rebuild();
  EXPECT_FALSE(f.is_rebuilding());
  EXPECT_EQ(f.get_ratio(), 7.0);
  EXPECT_TRUE(table_matches_curve(f));
  EXPECT_EQ(f.passes.load(), 2);
}

// The same late request with no wait: the job has handed back a table that is stale for
// ratio 7, so the next block computes directly (and starts the rebuild it needs).
TEST(Rebuild, LateRequestSendsTheNextBlockToTheDirectPath)
{
  ProbeGainFilter f(1, 64, 8);
  FilterRig rig(f);
  f.hold_at(63);
  f.set_ratio(2);
  f.wait_until_held();
  f.set_ratio(7);
  f.release();
  while (f.jobs_done.load() == 0) {
    std::this_thread::yield();
  }
  const std::vector<double> input{0.125, 1.5, 7.875};  // entries 1, 12 and 63, on the grid
  EXPECT_EQ(rig.block(input), (std::vector<double>{0.125 * 7, 1.5 * 7, 7.875 * 7}));
  f.wait_for_rebuild();
  EXPECT_TRUE(table_matches_curve(f));
  EXPECT_EQ(rig.block(input), (std::vector<double>{0.125 * 7, 1.5 * 7, 7.875 * 7}));
}

// wait_for_rebuild runs on the setters' thread; here the job is released from another.
TEST(Rebuild, WaitReturnsOnlyAfterTheJob)
{
  ProbeGainFilter f(1, 64, 8);
  f.hold_at(10);
  f.set_ratio(2);
  f.wait_until_held();
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    released.store(true);
    f.release();
  });
  f.wait_for_rebuild();
  EXPECT_TRUE(released.load());
  EXPECT_FALSE(f.is_rebuilding());
  releaser.join();
  f.wait_for_rebuild();  // nothing running: returns at once
}

TEST(Rebuild, NewJobAfterTheLastOneEnded)
{
  ProbeGainFilter f(1, 64, 8);
  f.set_ratio(2);
  f.wait_for_rebuild();
  f.set_ratio(3);
  f.wait_for_rebuild();
  EXPECT_EQ(f.jobs.load(), 2);
  EXPECT_TRUE(table_matches_curve(f));
}

// The job hands the table back and may take it again for a pass a setter asked for; a
// block starting in between must not read the table while that pass rewrites it. With a
// tiny table the job's passes are short, so setters and blocks meet its ends often. The
// curve x * ratio makes every output name the ratio it was computed with: one block must
// never mix two. The moment in question lasts nanoseconds, so a fault shows only in the
// rounds whose timing hits it; a sound hand-back passes every round.
TEST(Rebuild, BlocksNeverReadATableBeingRewritten)
{
  ProbeGainFilter f(1, 8, 4);
  FilterRig rig(f);
  std::vector<double> input(16);
  for (std::size_t i = 0; i < input.size(); ++i) {
    input[i] = static_cast<double>(1 + i % 7) / 4;  // entries 1 ... 7, exact on the grid
  }
  double ratio = 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  for (long round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
    ratio += 1;
    f.set_ratio(ratio);
    const auto out = rig.block(input);
    for (std::size_t i = 1; i < input.size(); ++i) {
      ASSERT_EQ(out[i] / input[i], out[0] / input[0]) << "round " << round << ": one block read two curves";
    }
  }
  f.wait_for_rebuild();
}

// The expander's own curve: exact compute_gain right after a setter, table entries after
// the job. A block is known to have run on the direct path when the job is still running
// after it; otherwise the attempt is repeated with another value.
TEST(Rebuild, ExpanderDirectPathIsExactThenTheTableIsUsed)
{
  GainMaxTintrelFilter<double> f(1, 0x40000, 1024);
  f.set_threshold(0.25);
  f.set_max_reduction(-60);
  f.set_color(0.5);
  f.set_quality(0.01);
  f.wait_for_rebuild();
  FilterRig rig(f);
  std::vector<double> input;
  for (int k = 1; k <= 64; ++k) {
    input.push_back(0.25 * std::pow(10.0, (k - 40) / 10.0) * 1.000123);  // -39 ... +24 dB, off the grid
  }
  bool observed = false;
  for (int attempt = 0; attempt < 20 && !observed; ++attempt) {
    f.set_ratio(2 + attempt * 0.01);
    const auto out = rig.block(input);
    if (!f.is_rebuilding()) {
      continue;
    }
    observed = true;
    for (std::size_t i = 0; i < input.size(); ++i) {
      EXPECT_EQ(out[i], f.compute_gain(4 * input[i])) << "sample " << i;
    }
  }
  ASSERT_TRUE(observed) << "every block finished after the rebuild";

  f.wait_for_rebuild();
  EXPECT_TRUE(table_matches_curve(f));
  const auto out = rig.block(input);
  int quantised = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto j = static_cast<std::uint64_t>(4 * input[i] * 1024);
    EXPECT_EQ(out[i], f.get_table_entry(std::min<std::uint64_t>(j, 0x40000 - 1))) << "sample " << i;
    quantised += out[i] != f.compute_gain(4 * input[i]);
  }
  EXPECT_GT(quantised, 0);
}

TEST(Rebuild, EveryCurveSetterRebuildsTheTable)
{
  GainMaxTintrelFilter<double> f(1, 0x40000, 1024);
  f.set_ratio(3);
  f.set_softness(0.01);
  f.set_color(-0.2);
  f.set_quality(0.07);
  f.set_max_reduction(-40);
  f.wait_for_rebuild();
  EXPECT_FALSE(f.is_rebuilding());
  EXPECT_TRUE(table_matches_curve(f));
}

// Destruction waits for a job in flight (pending, running, or restarted).
TEST(Rebuild, DestroyingWithAJobInFlightIsClean)
{
  for (int round = 0; round < 6; ++round) {
    auto f = std::make_unique<GainMaxTintrelFilter<double>>(1, 0x40000, 1024);
    f->set_ratio(3);
    if (round % 3 == 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (round % 3 == 2) {
      f->set_color(0.5);
    }
    f.reset();
  }
}

// Curve setters and blocks on one thread, as under the plug-in's lock, with jobs running
// and restarting behind them. Blocks that ran entirely during a job are exact; after the
// last job the whole table is the curve of the last settings.
TEST(Rebuild, SettersInterleavedWithBlocksEndWithTheLastSettings)
{
  GainMaxTintrelFilter<double> f(1, 2048, 64);
  f.set_threshold(0.01);
  FilterRig rig(f);
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> input(128);
  int direct_blocks = 0;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (int round = 0; round < 4000 && std::chrono::steady_clock::now() < deadline; ++round) {
    switch (random() % 6) {
      case 0: f.set_ratio(1.5 + 98.5 * unit(random) * unit(random)); break;
      case 1: f.set_softness(std::pow(10.0, -4 * unit(random))); break;
      case 2: f.set_color(unit(random) - 0.5); break;
      case 3: f.set_quality(0.01 + 0.19 * unit(random)); break;
      case 4: f.set_max_reduction(-60 * unit(random)); break;
      default: break;
    }
    for (double& x : input) {
      x = 0.01 * std::pow(10.0, 6 * unit(random) - 4);
    }
    input.resize(1 + random() % 128);
    const auto out = rig.block(input);
    if (f.is_rebuilding()) {
      ++direct_blocks;
      for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(out[i], f.compute_gain(100 * input[i])) << "round " << round << ", sample " << i;
      }
    }
    input.resize(128);
    if (random() % 50 == 0) {
      f.wait_for_rebuild();
      ASSERT_TRUE(table_matches_curve(f)) << "round " << round;
    } else if (random() % 4 == 0) {
      std::this_thread::yield();
    }
  }
  f.wait_for_rebuild();
  EXPECT_FALSE(f.is_rebuilding());
  EXPECT_TRUE(table_matches_curve(f));
  EXPECT_GT(direct_blocks, 0);
}

// A rebuild to a curve the process has filled before reads the kept table: the store holds
// it after the first fill, and the second filter's entries are those of compute_gain,
// bit for bit (as a fill writes).
TEST(Rebuild, ARebuildToACurveFilledBeforeReadsTheKeptTable)
{
  using Tables = Vexa::SharedGainTables<double, 5>;
  constexpr std::uint64_t kSize = 4096;
  GainMaxTintrelFilter<double> first(1, kSize, 64);
  first.set_ratio(3.375);
  first.set_color(0.125);
  first.wait_for_rebuild();
  const Tables::Key key{kSize, 64, {3.375, first.get_max_reduction(), first.get_softness(), 0.125, 0.0}};
  const auto kept = Tables::find(key);
  ASSERT_NE(kept, nullptr);

  GainMaxTintrelFilter<double> second(1, kSize, 64);
  second.set_color(0.125);
  second.set_ratio(3.375);
  second.wait_for_rebuild();
  EXPECT_TRUE(table_matches_curve(second));
  for (std::uint64_t j = 0; j < kSize; ++j) {
    const double entry = second.get_table_entry(j);
    ASSERT_EQ(std::memcmp(&kept[j], &entry, sizeof(double)), 0) << "entry " << j;
  }
}

}  // namespace
