// A real-time render repeats bit for bit: after a curve change the gain takes the direct
// path up to a fixed hand-over and the table from there, however fast the rebuild threads
// run. The same render, with curve changes in the first block and mid-file (one of them
// before the hand-over, which moves it), is made many times with every rebuild delayed by
// 0 ... 50 ms, through the processing call and the real plug-in object.

#include "framework/vst3/processing_call.h"
#include "hosting/test_signal.h"
#include "plugin/parameter_table.h"
#include "plugin/vexa_tintrel.h"
#include "tests/support/host_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

namespace Vexa::test {
namespace {

constexpr double kRate = 48000;
constexpr std::int32_t kBlock = 512;
constexpr int kRuns = 20;

// The rebuild delay of the current run: run 0 none, run 1 the longest, the others
// 0 ... 50 ms drawn per rebuild from a sequence seeded by the run.
std::atomic<std::uint64_t> delaySeed{0};
std::atomic<std::uint64_t> delayDraws{0};

std::int64_t RebuildDelay()
{
  const std::uint64_t seed = delaySeed.load();
  if (seed <= 1) {
    return seed == 0 ? 0 : 50000;
  }
  std::uint64_t x = (seed << 32) ^ delayDraws.fetch_add(1);
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return static_cast<std::int64_t>((x ^ (x >> 31)) % 50001);  // microseconds
}

class DelayedRebuilds
{
public:
  explicit DelayedRebuilds(std::uint64_t run)
  {
    delaySeed.store(run);
    delayDraws.store(0);
    GainFilter<double>::set_rebuild_delay_for_testing(&RebuildDelay);
  }
  ~DelayedRebuilds() { GainFilter<double>::set_rebuild_delay_for_testing(nullptr); }
};

enum class Path { direct, table, mixed };

void PrintTo(Path p, std::ostream* os) { *os << (p == Path::direct ? "direct" : p == Path::table ? "table" : "mixed"); }

// Which path the gain computer's last block took, read back from its input and output:
// the exact curve, the table entry (which must itself be the curve at its point), or some
// of each. Samples where both give the same gain say nothing.
Path LastBlockPath(const GainMaxTintrelFilter<double>& gain, std::int32_t n)
{
  const double* level = gain.get_input_buffer(0);
  const double* out = gain.get_output_buffer(0);
  const double inverse = gain.get_inverse_threshold();
  const auto size = static_cast<double>(gain.get_table_size());
  const auto resolution = static_cast<double>(gain.get_table_resolution());
  bool direct = true, table = true, current = true;
  for (std::int32_t i = 0; i < n; ++i) {
    const double v = (inverse * level[i]) * resolution;
    const auto j = static_cast<std::uint64_t>(v > -1 && v < size ? v : size - 1);
    const double entry = gain.get_table_entry(j);
    current = current && entry == gain.compute_gain(static_cast<double>(j) / resolution);
    direct = direct && out[i] == gain.compute_gain(inverse * level[i]);
    table = table && out[i] == entry;
  }
  if (direct == table) {
    return Path::mixed;  // neither, or a block that cannot tell them apart
  }
  EXPECT_TRUE(direct || current) << "a table block read entries of other settings";
  return direct ? Path::direct : Path::table;
}

struct Change
{
  std::int32_t block;
  std::int32_t index;
  double plain;
};

struct Render
{
  std::vector<double> out;
  std::vector<Path> paths;  // per block
  std::uint64_t waits = 0;
};

class HandOverRender : public ::testing::Test
{
protected:
  void SetUp() override
  {
    VexaTintrel plug;
    plug.SetSampleRate(kRate);
    plug.PrepareForPlayback();
    handover = plug.GetHandOverFrames();
    ASSERT_GT(handover, 4 * kBlock);
    const auto h = static_cast<std::int32_t>(handover / kBlock);
    // The project's values with the first block, as a host sends them (Threshold and Dry/Wet
    // unchanged); a mid-file change after the first hand-over, and one before the second,
    // which moves it.
    const std::int32_t mid = h + 10, moved = mid + h / 2;
    changes = {{0, kThreshold, 0},        {0, kSlope, 3},         {0, kColor, 0.2},      {0, kDryWet, 1},
               {mid, kMaxReduction, -40}, {mid, kThreshold, -30}, {moved, kSoftness, -1}};
    blocks = moved + h + 10;
    input = hosting::make_test_signal(static_cast<std::size_t>(blocks) * kBlock, kRate);
    // Where the hand-overs fall: the first block that starts at or after `handover` frames
    // after the last curve change.
    std::int64_t since = 0;
    bool pending = false;
    for (std::int32_t b = 0; b < blocks; ++b) {
      for (const Change& c : changes) {
        if (c.block == b && c.index != kThreshold && c.index != kDryWet) {
          since = 0;
          pending = true;
        }
      }
      if (pending && since >= handover) {
        pending = false;
      }
      expectedPaths.push_back(pending ? Path::direct : Path::table);
      since += kBlock;
    }
  }

  Render RenderIn(vst3::int32 mode)
  {
    VexaTintrel plug;
    plug.Initialize(true);
    ProcessingCall call(plug);
    EXPECT_EQ(call.Setup({mode, vst3::kSample64, kBlock, kRate}), HostResult::Ok);
    HostCall host(input, vst3::kSample64, 0.0);
    Render r;
    for (std::int32_t b = 0; b < blocks; ++b) {
      host.changes->clear();
      for (const Change& c : changes) {
        if (c.block == b) {
          host.changes->add(static_cast<vst3::ParamID>(c.index), plug.ParamPlainToNormalized(c.index, c.plain));
        }
      }
      host.in64p = host.in64.data() + static_cast<std::ptrdiff_t>(b) * kBlock;
      host.out64p = host.out64.data() + static_cast<std::ptrdiff_t>(b) * kBlock;
      host.data.numSamples = kBlock;
      call.Process(host.data);
      r.paths.push_back(LastBlockPath(plug.GetGainExpanderFilter(), kBlock));
    }
    r.out = host.out64;
    r.waits = plug.GetGainExpanderFilter().handover_waits();
    return r;
  }

  std::int64_t handover = 0;
  std::vector<Change> changes;
  std::int32_t blocks = 0;
  std::vector<double> input;
  std::vector<Path> expectedPaths;
};

// Every run gives the same samples, and each block took the path the rule gives it.
TEST_F(HandOverRender, RealTimeRenderRepeatsWithRebuildsDelayedZeroToFiftyMs)
{
  std::vector<double> first;
  for (int run = 0; run < kRuns; ++run) {
    DelayedRebuilds delayed(static_cast<std::uint64_t>(run));
    const Render r = RenderIn(vst3::kRealtime);
    ASSERT_EQ(r.paths, expectedPaths) << "run " << run;
    if (run == 0) {
      first = r.out;
    } else {
      ASSERT_EQ(r.out, first) << "run " << run;  // bit for bit
    }
    // Rendered faster than real time: a delayed rebuild is waited for at the hand-over.
    std::printf("run %d: %llu hand-over waits\n", run, static_cast<unsigned long long>(r.waits));
    RecordProperty("waits_run_" + std::to_string(run), static_cast<int>(r.waits));
  }
}

// Prefetch follows the real-time rule.
TEST_F(HandOverRender, PrefetchRenderIsTheRealTimeRender)
{
  const Render realtime = RenderIn(vst3::kRealtime);
  DelayedRebuilds delayed(7);
  const Render prefetch = RenderIn(vst3::kPrefetch);
  EXPECT_EQ(prefetch.paths, expectedPaths);
  EXPECT_EQ(prefetch.out, realtime.out);
}

// On the table the real-time render is the offline one (the gain computer keeps no state,
// so only the path differs); before the hand-over it is the exact curve, which differs.
TEST_F(HandOverRender, TableBlocksEqualTheOfflineRenderDirectBlocksDoNot)
{
  DelayedRebuilds delayed(3);
  const Render realtime = RenderIn(vst3::kRealtime);
  const Render offline = RenderIn(vst3::kOffline);
  EXPECT_EQ(offline.paths, std::vector<Path>(static_cast<std::size_t>(blocks), Path::table));
  bool directDiffers = false;
  for (std::int32_t b = 0; b < blocks; ++b) {
    const auto from = static_cast<std::ptrdiff_t>(b) * kBlock;
    const bool same =
        std::equal(realtime.out.begin() + from, realtime.out.begin() + from + kBlock, offline.out.begin() + from);
    if (expectedPaths[static_cast<std::size_t>(b)] == Path::table) {
      EXPECT_TRUE(same) << "block " << b;
    } else {
      directDiffers = directDiffers || !same;
    }
  }
  EXPECT_TRUE(directDiffers);
}

}  // namespace
}  // namespace Vexa::test
