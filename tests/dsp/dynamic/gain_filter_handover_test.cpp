// The fixed hand-over from the direct path to the table after a curve change: which
// blocks take which path, a change that moves the hand-over, a table finished early that
// waits for its block, and an unfinished one that the hand-over block waits for.

#include "tests/support/filter_rig.h"
#include "tests/support/probe_gain_filter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using Vexa::test::FilterRig;
using Vexa::test::ProbeGainFilter;

// Between table entries, so the two paths differ: the probe's curve is x * ratio, its table
// entry j holds j / 1024 * ratio.
constexpr double kLevel = 0.3;
constexpr double kDirect = 0.3 * 2;          // ratio 2, exact
constexpr double kTable = 307.0 / 1024 * 2;  // entry 307

enum class Path { direct, table };

void PrintTo(Path p, std::ostream* os) { *os << (p == Path::direct ? "direct" : "table"); }

// Which path a block took: every sample of it the exact curve, or every one the entry.
Path PathOf(const std::vector<double>& out)
{
  for (double g : out) {
    if (g != out.front()) {
      ADD_FAILURE() << "a block mixes both paths";
    }
  }
  if (out.front() == kDirect) {
    return Path::direct;
  }
  EXPECT_EQ(out.front(), kTable);
  return Path::table;
}

// Waits until the job has finished, without the wait that hands the table over.
void UntilTableFinished(const ProbeGainFilter& f)
{
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (f.is_rebuilding()) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the rebuild never finished";
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// A hand-over and a block size: the number of blocks that take the direct path.
struct Boundary
{
  std::int64_t handover;
  std::int64_t block;
  int directBlocks;
};

void PrintTo(const Boundary& b, std::ostream* os) { *os << "handover " << b.handover << ", blocks of " << b.block; }

class FixedHandOver : public ::testing::TestWithParam<Boundary>
{};

// Blocks that start before the hand-over take the direct path although the table was
// finished long before; the first block that starts at or after it reads the table.
TEST_P(FixedHandOver, BlocksStartingBeforeItAreDirectFromItOnTable)
{
  const Boundary b = GetParam();
  ProbeGainFilter f(1, 4096, 1024);
  FilterRig rig(f);
  f.set_handover(b.handover);
  f.set_ratio(2);
  UntilTableFinished(f);
  const std::vector<double> input(static_cast<std::size_t>(b.block), kLevel);
  for (int k = 0; k < b.directBlocks + 3; ++k) {
    EXPECT_EQ(PathOf(rig.block(input)), k < b.directBlocks ? Path::direct : Path::table) << "block " << k;
  }
  EXPECT_FALSE(f.is_handover_pending());
  EXPECT_EQ(f.handover_waits(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, FixedHandOver,
                         ::testing::Values(Boundary{100, 25, 4},   // the 5th block starts exactly at it
                                           Boundary{100, 30, 4},   // the 4th starts at 90, before it
                                           Boundary{100, 100, 1},  //
                                           Boundary{100, 1, 100},  //
                                           Boundary{100, 150, 1},  // one block across it
                                           Boundary{0, 64, 0}));   // no hand-over time: the table at once

// A curve change before the hand-over moves it: H frames after the last change.
TEST(HandOver, ChangeBeforeTheHandOverMovesIt)
{
  ProbeGainFilter f(1, 4096, 1024);
  FilterRig rig(f);
  f.set_handover(100);
  f.set_ratio(3);
  const std::vector<double> input(50, kLevel);
  rig.block(input);
  rig.block(input);  // frames 0 ... 99: direct
  f.set_ratio(2);    // at frame 100: hand-over moves to frame 200
  UntilTableFinished(f);
  EXPECT_EQ(PathOf(rig.block(input)), Path::direct);
  EXPECT_EQ(PathOf(rig.block(input)), Path::direct);
  EXPECT_EQ(PathOf(rig.block(input)), Path::table);
}

// A hand-over block whose table is still being built waits for it, and says so.
TEST(HandOver, UnfinishedTableIsWaitedForAtTheHandOverBlock)
{
  ProbeGainFilter f(1, 4096, 1024);
  FilterRig rig(f);
  f.set_handover(64);
  f.hold_at(100);
  f.set_ratio(2);
  f.wait_until_held();
  const std::vector<double> input(64, kLevel);
  EXPECT_EQ(PathOf(rig.block(input)), Path::direct);
  std::thread releaser([&f] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    f.release();
  });
  EXPECT_EQ(PathOf(rig.block(input)), Path::table);  // waits for the release
  releaser.join();
  EXPECT_EQ(f.handover_waits(), 1u);
  EXPECT_EQ(f.jobs_done.load(), 1);
}

// The rule without a fixed hand-over (the default): the table as soon as it is finished,
// never waited for.
TEST(HandOver, WhenReadyUsesTheTableOnceFinishedAndNeverWaits)
{
  ProbeGainFilter f(1, 4096, 1024);
  FilterRig rig(f);
  ASSERT_EQ(f.get_handover(), ProbeGainFilter::kHandOverWhenReady);
  f.hold_at(0);
  f.set_ratio(2);
  f.wait_until_held();
  const std::vector<double> input(64, kLevel);
  EXPECT_EQ(PathOf(rig.block(input)), Path::direct);
  f.release();
  UntilTableFinished(f);
  EXPECT_EQ(PathOf(rig.block(input)), Path::table);
  EXPECT_EQ(f.handover_waits(), 0u);
}

// A job that finished without seeing the last change leaves its request pending; the
// direct blocks before the hand-over start the next job, so the table gets finished and
// the hand-over does not wait.
TEST(HandOver, DirectBlocksStartTheJobALateChangeLeftPending)
{
  ProbeGainFilter f(1, 4096, 1024);
  FilterRig rig(f);
  f.set_handover(1000000000);
  const std::vector<double> input(100, kLevel);
  for (int change = 0; change < 50; ++change) {
    f.set_ratio(change % 2 == 0 ? 2.0 : 3.0);  // raced against the job's end
    rig.block(input);
  }
  f.set_ratio(2);
  // Only blocks run from here: a request left pending is started by one of them.
  std::int64_t frames = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (f.is_rebuilding()) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "no block started the pending rebuild";
    EXPECT_EQ(PathOf(rig.block(input)), Path::direct);
    frames += 100;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  f.set_handover(frames + 100);
  EXPECT_EQ(PathOf(rig.block(input)), Path::direct);  // starts 100 frames before it
  EXPECT_EQ(PathOf(rig.block(input)), Path::table);   // starts at it
  EXPECT_EQ(f.handover_waits(), 0u);
}

// wait_for_rebuild hands the table over at once (a processing start waits this way).
TEST(HandOver, WaitForRebuildEndsTheHandOver)
{
  ProbeGainFilter f(1, 4096, 1024);
  FilterRig rig(f);
  f.set_handover(100000);
  f.set_ratio(2);
  f.wait_for_rebuild();
  EXPECT_FALSE(f.is_handover_pending());
  EXPECT_EQ(PathOf(rig.block(std::vector<double>(64, kLevel))), Path::table);
}

}  // namespace
