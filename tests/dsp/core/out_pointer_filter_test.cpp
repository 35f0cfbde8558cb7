// The sink over caller memory: layouts, running past the end, and in-place processing
// with a source on the same memory.

#include "dsp/core/out_pointer_filter.h"
#include "dsp/core/in_pointer_filter.h"
#include "tests/support/probe_filters.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using Vexa::InPointerFilter;
using Vexa::OutPointerFilter;
using Vexa::test::CountingPass;
using Vexa::test::CountingSource;
using Vexa::test::set_rates;

// Channel c of the sink reads a counting source whose frames are 100 * (c + 1) + frame.
struct SinkRig
{
  SinkRig(double* memory, std::int32_t rows, std::int64_t columns, bool interleaved)
    : sink(memory, rows, columns, interleaved)
  {
    for (std::int32_t c = 0; c < sink.get_input_port_count(); ++c) {
      sources.emplace_back(100.0 * (c + 1));
    }
    for (std::int32_t c = 0; c < sink.get_input_port_count(); ++c) {
      sink.connect_input(c, sources[static_cast<std::size_t>(c)], 0);
      set_rates(44100, sources[static_cast<std::size_t>(c)]);
    }
    set_rates(44100, sink);
  }

  OutPointerFilter<double> sink;
  std::deque<CountingSource> sources;  // filters do not move
};

TEST(OutPointer, PlanarRowsAreChannels)
{
  std::vector<double> memory(8, -1);
  SinkRig rig(memory.data(), 2, 4, false);
  ASSERT_EQ(rig.sink.get_input_port_count(), 2);
  rig.sink.process(4);
  EXPECT_EQ(memory, (std::vector<double>{100, 101, 102, 103, 200, 201, 202, 203}));
}

TEST(OutPointer, InterleavedColumnsAreChannels)
{
  std::vector<double> memory(8, -1);
  SinkRig rig(memory.data(), 4, 2, true);
  ASSERT_EQ(rig.sink.get_input_port_count(), 2);
  rig.sink.process(4);
  EXPECT_EQ(memory, (std::vector<double>{100, 200, 101, 201, 102, 202, 103, 203}));
}

class OutPointerPastEnd : public ::testing::TestWithParam<bool>
{};

// 3 frames attached, a block of 5: frames 0 ... 2 are written and nothing beyond them
// (the guard cells stay -1), then a further block writes nothing.
TEST_P(OutPointerPastEnd, OnlyTheFramesThatFitAreWritten)
{
  const bool interleaved = GetParam();
  std::vector<double> memory(8, -1);
  SinkRig rig(nullptr, interleaved ? 3 : 2, interleaved ? 2 : 3, interleaved);
  rig.sink.set_buffer(memory.data(), 3);
  rig.sink.process(5);
  const std::vector<double> planar{100, 101, 102, 200, 201, 202, -1, -1};
  const std::vector<double> mixed{100, 200, 101, 201, 102, 202, -1, -1};
  EXPECT_EQ(memory, interleaved ? mixed : planar);
  EXPECT_EQ(rig.sink.get_position(), 5);

  rig.sink.process(2);
  EXPECT_EQ(memory, interleaved ? mixed : planar);
  EXPECT_EQ(rig.sink.get_position(), 7);
}

INSTANTIATE_TEST_SUITE_P(Layouts, OutPointerPastEnd, ::testing::Bool());

TEST(OutPointer, TwoBlocksFillOneAttachmentAndSetBufferRestarts)
{
  std::vector<double> first(6, -1), second(3, -1);
  SinkRig rig(nullptr, 1, 0, false);
  rig.sink.set_buffer(first.data(), 6);
  rig.sink.process(3);
  rig.sink.process(3);
  EXPECT_EQ(first, (std::vector<double>{100, 101, 102, 103, 104, 105}));
  rig.sink.set_buffer(second.data(), 3);
  EXPECT_EQ(rig.sink.get_position(), 0);
  rig.sink.process(3);
  EXPECT_EQ(second, (std::vector<double>{106, 107, 108}));
}

TEST(OutPointer, NothingAttachedWritesNothing)
{
  SinkRig rig(nullptr, 1, 0, false);
  EXPECT_NO_THROW(rig.sink.process(4));
  EXPECT_EQ(rig.sink.get_position(), 4);
}

// Source and sink on one memory, a chain that doubles: every frame is read before any is
// written, whatever the layout.
TEST(OutPointer, InPlaceWithTheSourceOnTheSameMemory)
{
  for (const bool interleaved : {false, true}) {
    std::vector<double> memory{1, 2, 3, 4, 5, 6, 7, 8};
    const std::int32_t rows = interleaved ? 4 : 2;
    const std::int64_t columns = interleaved ? 2 : 4;
    InPointerFilter<double> source(memory.data(), rows, columns, interleaved);
    CountingPass twice_a(1, 2), twice_b(1, 2);
    OutPointerFilter<double> sink(memory.data(), rows, columns, interleaved);
    twice_a.connect_input(0, source, 0);
    twice_b.connect_input(0, source, 1);
    sink.connect_input(0, twice_a, 0);
    sink.connect_input(1, twice_b, 0);
    set_rates(44100, source, twice_a, twice_b, sink);
    sink.process(4);
    EXPECT_EQ(memory, (std::vector<double>{2, 4, 6, 8, 10, 12, 14, 16})) << "interleaved: " << interleaved;
  }
}

}  // namespace
