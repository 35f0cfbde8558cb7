// The source over caller memory: planar and interleaved layouts, running past the end,
// re-attaching.

#include "dsp/core/in_pointer_filter.h"
#include "tests/support/probe_filters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Vexa::InPointerFilter;
using Vexa::test::CountingPass;
using Vexa::test::set_rates;

// One reader pulls every channel of the source in a single pass; the test looks at the
// source's output buffers.
struct SourceRig
{
  SourceRig(const double* memory, std::int32_t rows, std::int64_t columns, bool interleaved)
    : source(memory, rows, columns, interleaved),
      reader(source.get_output_port_count())
  {
    for (std::int32_t c = 0; c < source.get_output_port_count(); ++c) {
      reader.connect_input(c, source, c);
    }
    // The rates must be set before the first block, since a pass with an output rate of 0 throws.
    // Equal rates also make the source's block as long as the reader's.
    set_rates(44100, source, reader);
  }

  // Copies the start of the latest block, so `n` must not exceed the length last passed to
  // `block`.
  std::vector<double> channel(std::int32_t c, std::int64_t n)
  {
    const double* out = source.get_output_buffer(c);
    return std::vector<double>(out, out + n);
  }

  // Pulling through the reader computes the source once per pass, so its position moves by `n`
  // however many channels there are.
  void block(std::int64_t n) { reader.process(n); }

  // Must stay declared before `reader`: members are built in declaration order, and `reader` takes
  // its port count from `source`.
  InPointerFilter<double> source;
  CountingPass reader;
};

TEST(InPointer, PlanarRowsAreChannels)
{
  const std::vector<double> memory{10, 11, 12, 13, 20, 21, 22, 23};  // a0 ... a3 b0 ... b3
  // Channel c, frame i is at c * 4 + i: channel 1, frame 2 is memory[6] = 22.
  SourceRig rig(memory.data(), 2, 4, false);
  ASSERT_EQ(rig.source.get_output_port_count(), 2);
  rig.block(4);
  EXPECT_EQ(rig.channel(0, 4), (std::vector<double>{10, 11, 12, 13}));
  EXPECT_EQ(rig.channel(1, 4), (std::vector<double>{20, 21, 22, 23}));
}

TEST(InPointer, InterleavedColumnsAreChannels)
{
  const std::vector<double> memory{10, 20, 11, 21, 12, 22, 13, 23};  // a0 b0 a1 b1 ...
  // Rows are now frames, so channel c, frame i is at i * 2 + c: channel 1, frame 2 is memory[5] =
  // 22.
  SourceRig rig(memory.data(), 4, 2, true);
  ASSERT_EQ(rig.source.get_output_port_count(), 2);
  rig.block(4);
  EXPECT_EQ(rig.channel(0, 4), (std::vector<double>{10, 11, 12, 13}));
  EXPECT_EQ(rig.channel(1, 4), (std::vector<double>{20, 21, 22, 23}));
}

TEST(InPointer, ConsecutiveBlocksWalkThroughTheMemory)
{
  const std::vector<double> memory{0, 1, 2, 3, 4, 5, 6, 7};
  SourceRig rig(nullptr, 1, 0, false);
  rig.source.set_buffer(memory.data(), 8);
  rig.block(5);
  rig.block(3);
  EXPECT_EQ(rig.channel(0, 3), (std::vector<double>{5, 6, 7}));
  EXPECT_EQ(rig.source.get_position(), 8);
}

class InPointerPastEnd : public ::testing::TestWithParam<bool>
{};

// 3 frames attached, blocks of 5 and then 2: the missing frames read 0.
TEST_P(InPointerPastEnd, MissingFramesReadZero)
{
  const bool interleaved = GetParam();
  const std::vector<double> planar{1, 2, 3, 4, 5, 6};
  const std::vector<double> mixed{1, 4, 2, 5, 3, 6};
  // The two channels are rows when planar and columns when interleaved, so the dimensions swap
  // with the layout. The null memory is replaced before a block runs.
  SourceRig rig(nullptr, interleaved ? 3 : 2, interleaved ? 2 : 3, interleaved);
  rig.source.set_buffer(interleaved ? mixed.data() : planar.data(), 3);

  rig.block(5);
  EXPECT_EQ(rig.channel(0, 5), (std::vector<double>{1, 2, 3, 0, 0}));
  EXPECT_EQ(rig.channel(1, 5), (std::vector<double>{4, 5, 6, 0, 0}));
  // The position counts frames requested, not frames found, so the next block starts at 5, past
  // all 3 attached frames, and ends at 7.
  EXPECT_EQ(rig.source.get_position(), 5);
  rig.block(2);
  EXPECT_EQ(rig.channel(0, 2), (std::vector<double>{0, 0}));
  EXPECT_EQ(rig.channel(1, 2), (std::vector<double>{0, 0}));
  EXPECT_EQ(rig.source.get_position(), 7);
}

INSTANTIATE_TEST_SUITE_P(Layouts, InPointerPastEnd, ::testing::Bool());

TEST(InPointer, SetBufferRestartsAtFrameZero)
{
  const std::vector<double> first{1, 2, 3, 4};
  const std::vector<double> second{7, 8, 9, 10};
  SourceRig rig(nullptr, 1, 0, false);
  rig.source.set_buffer(first.data(), 4);
  rig.block(2);
  rig.source.set_buffer(second.data(), 4);
  EXPECT_EQ(rig.source.get_position(), 0);
  // Had the position stayed at 2, this block would give 9 and 10.
  rig.block(2);
  EXPECT_EQ(rig.channel(0, 2), (std::vector<double>{7, 8}));
}

TEST(InPointer, NothingAttachedReadsSilence)
{
  // One row still gives one output port to read, though there are no frames behind it.
  SourceRig rig(nullptr, 1, 0, false);
  rig.block(4);
  EXPECT_EQ(rig.channel(0, 4), (std::vector<double>{0, 0, 0, 0}));
}

}  // namespace
