// Buffers with history: what the history holds across blocks of any length, when storage
// is allocated, when an input shares its upstream's buffer, and type conversion.

#include "dsp/core/typed_base_filter.h"
#include "tests/support/probe_filters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace {

using Vexa::test::CountingSource;
using Vexa::test::HistoryProbe;
using Vexa::test::set_rates;
using Vexa::test::ValueSource;

// The last h values of stream (the frame numbers 1, 2, ... so far), zeros before its start.
std::vector<double> last_frames(std::int64_t streamed, std::int64_t h)
{
  std::vector<double> expected;
  for (std::int64_t f = streamed - h; f < streamed; ++f) {
    expected.push_back(f < 0 ? 0.0 : static_cast<double>(f + 1));
  }
  return expected;
}

struct HistoryCase
{
  std::int64_t history;
  bool input_side;  // the input's own storage (upstream keeps less history) or the output's
  std::vector<std::int64_t> blocks;
};

void PrintTo(const HistoryCase& c, std::ostream* os)
{
  *os << "history " << c.history << (c.input_side ? " on the input" : " on the output") << ", blocks";
  for (const auto n : c.blocks) {
    *os << ' ' << n;
  }
}

class HistoryAcrossBlocks : public ::testing::TestWithParam<HistoryCase>
{};

// Whatever the block lengths, frames -h ... -1 are the last h frames of the signal so far.
TEST_P(HistoryAcrossBlocks, HoldsTheLastFramesOfTheSignal)
{
  const auto& c = GetParam();
  CountingSource source(1);  // 1, 2, 3, ...: a zero in the history means "before the start"
  HistoryProbe probe(c.input_side ? c.history : 0, c.input_side ? 0 : c.history);
  probe.connect_input(0, source, 0);
  set_rates(44100, source, probe);

  std::int64_t streamed = 0;
  for (const std::int64_t n : c.blocks) {
    probe.process(n);
    const auto& seen = c.input_side ? probe.input_histories.back() : probe.output_histories.back();
    EXPECT_EQ(seen, last_frames(streamed, c.history)) << "block starting at frame " << streamed;
    streamed += n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, HistoryAcrossBlocks,
    ::testing::Values(HistoryCase{1, false, {4, 4, 4}}, HistoryCase{1, false, {4, 8, 3, 8, 9}},
                      HistoryCase{1, false, {512, 64, 1000, 3, 7}},
                      HistoryCase{3, false, {8, 2, 1, 5, 1, 9}},  // blocks shorter than the history
                      HistoryCase{1, true, {4, 8, 3, 8, 9}}, HistoryCase{3, true, {8, 2, 1, 5, 1, 9}}));

TEST(Storage, GrowsForLongerBlocksOnlyAndKeepsItsPlaceForShorterOnes)
{
  CountingSource source(1);
  HistoryProbe probe(1, 1);  // own input storage and output storage
  probe.connect_input(0, source, 0);
  set_rates(44100, source, probe);

  for (const std::int64_t n : {4, 8, 3, 8, 2, 9}) {
    probe.process(n);
  }
  const auto& in = probe.input_pointers;
  const auto& out = probe.output_pointers;
  EXPECT_NE(in[1], in[0]);  // 8 > 4: grown
  EXPECT_EQ(in[2], in[1]);  // 3, 8 and 2 fit into the storage for 8
  EXPECT_EQ(in[3], in[1]);
  EXPECT_EQ(in[4], in[1]);
  EXPECT_NE(in[5], in[4]);  // 9: grown again
  EXPECT_NE(out[1], out[0]);
  EXPECT_EQ(out[2], out[1]);
  EXPECT_EQ(out[3], out[1]);
  EXPECT_EQ(out[4], out[1]);
  EXPECT_NE(out[5], out[4]);
}

TEST(Storage, ReinitializeRestartsTheHistoryFromZero)
{
  CountingSource source(1);
  HistoryProbe probe(2, 2);
  probe.connect_input(0, source, 0);
  set_rates(44100, source, probe);
  probe.process(4);
  probe.process(4);
  ASSERT_EQ(probe.output_histories.back(), (std::vector<double>{3, 4}));

  probe.reinitialize();
  EXPECT_EQ(probe.get_input_buffer(0), nullptr);
  EXPECT_EQ(probe.get_output_buffer(0), nullptr);
  probe.process(4);
  EXPECT_EQ(probe.input_histories.back(), (std::vector<double>{0, 0}));
  EXPECT_EQ(probe.output_histories.back(), (std::vector<double>{0, 0}));
}

// reserve sizes the storage before the blocks: no block up to that length moves a buffer,
// and reserving more between blocks keeps the history as it was.
TEST(Storage, ReserveSizesTheStorageBeforeAnyBlock)
{
  CountingSource source(1);
  HistoryProbe probe(2, 2);  // own input storage and output storage
  probe.connect_input(0, source, 0);
  set_rates(44100, source, probe);
  probe.reserve(16);
  const double* in = probe.get_input_buffer(0);
  const double* out = probe.get_output_buffer(0);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);

  std::int64_t streamed = 0;
  for (const std::int64_t n : {4, 16, 3, 9}) {
    probe.process(n);
    EXPECT_EQ(probe.input_pointers.back(), in) << "block of " << n;
    EXPECT_EQ(probe.output_pointers.back(), out) << "block of " << n;
    EXPECT_EQ(probe.input_histories.back(), last_frames(streamed, 2)) << "block of " << n;
    EXPECT_EQ(probe.output_histories.back(), last_frames(streamed, 2)) << "block of " << n;
    streamed += n;
  }
  probe.reserve(8);  // already large enough: nothing moves
  EXPECT_EQ(probe.get_output_buffer(0), out);
  probe.reserve(64);
  probe.process(64);
  EXPECT_NE(probe.output_pointers.back(), out);
  EXPECT_EQ(probe.input_histories.back(), last_frames(streamed, 2));
  EXPECT_EQ(probe.output_histories.back(), last_frames(streamed, 2));
}

// Same type and enough upstream history: the input is the upstream's output buffer itself.
TEST(Sharing, InputPointsAtTheUpstreamOutputBuffer)
{
  CountingSource source(1);
  HistoryProbe upstream(0, 1);
  HistoryProbe downstream(1, 0);
  upstream.connect_input(0, source, 0);
  downstream.connect_input(0, upstream, 0);
  set_rates(44100, source, upstream, downstream);

  for (const std::int64_t n : {4, 4, 8, 2}) {
    downstream.process(n);
    EXPECT_EQ(downstream.get_input_buffer(0), upstream.get_output_buffer(0));
    EXPECT_EQ(downstream.input_histories.back(), upstream.output_histories.back());
  }
  // Too little upstream history: the input gets storage of its own.
  HistoryProbe deeper(2, 0);
  set_rates(44100, deeper);
  deeper.connect_input(0, upstream, 0);
  deeper.process(4);
  EXPECT_NE(deeper.get_input_buffer(0), upstream.get_output_buffer(0));
}

TEST(PortCounts, SameInputCountKeepsStorageAnotherReleasesIt)
{
  CountingSource source(1);
  HistoryProbe probe(1, 0);
  probe.connect_input(0, source, 0);
  set_rates(44100, source, probe);
  probe.process(4);
  const double* storage = probe.get_input_buffer(0);

  probe.set_input_port_count(1);
  EXPECT_EQ(probe.get_input_buffer(0), storage);
  probe.process(4);
  EXPECT_EQ(probe.input_pointers.back(), storage);
  EXPECT_EQ(probe.input_histories.back(), std::vector<double>{4.0});

  probe.set_input_port_count(2);
  EXPECT_EQ(probe.get_input_buffer(0), nullptr);
  probe.set_input_port_count(1);  // port 0 keeps its connection, not its storage
  probe.process(4);
  EXPECT_EQ(probe.input_histories.back(), std::vector<double>{0.0});
}

TEST(PortCounts, SameOutputCountKeepsStorageAnotherReleasesIt)
{
  CountingSource source(1);
  HistoryProbe probe(0, 1);
  probe.connect_input(0, source, 0);
  set_rates(44100, source, probe);
  probe.process(4);
  const double* storage = probe.get_output_buffer(0);

  probe.set_output_port_count(1);
  EXPECT_EQ(probe.get_output_buffer(0), storage);
  probe.set_output_port_count(2);
  probe.set_output_port_count(1);
  EXPECT_EQ(probe.get_output_buffer(0), nullptr);
  probe.process(4);
  EXPECT_EQ(probe.output_histories.back(), std::vector<double>{0.0});
}

TEST(TypeIndex, DoubleIsFour)
{
  HistoryProbe probe(0, 0);
  EXPECT_EQ(probe.type_index(), 4);
  EXPECT_EQ(ValueSource<std::int16_t>({0}).type_index(), 0);
  EXPECT_EQ(ValueSource<std::int32_t>({0}).type_index(), 1);
  EXPECT_EQ(ValueSource<std::int64_t>({0}).type_index(), 2);
  EXPECT_EQ(ValueSource<float>({0}).type_index(), 3);
}

// An upstream of another sample type is converted into the input's own storage.
template <typename T>
std::vector<double> converted(std::vector<T> values)
{
  const auto n = static_cast<std::int64_t>(values.size());
  ValueSource<T> source(std::move(values));
  HistoryProbe probe(0, 0);
  probe.connect_input(0, source, 0);
  set_rates(44100, source, probe);
  probe.process(n);
  EXPECT_NE(probe.get_input_buffer(0), nullptr);
  const double* out = probe.get_output_buffer(0);
  return std::vector<double>(out, out + n);
}

TEST(Conversion, IntegersAreScaledToPlusMinusOne)
{
  EXPECT_EQ(converted<std::int16_t>({16384, -32768, 1, 0}), (std::vector<double>{0.5, -1.0, 0.000030517578125, 0.0}));
  EXPECT_EQ(converted<std::int32_t>({1073741824, std::numeric_limits<std::int32_t>::min(), 1}),
            (std::vector<double>{0.5, -1.0, 4.656612873077393e-10}));
  EXPECT_EQ(converted<std::int64_t>({std::int64_t{1} << 62, std::numeric_limits<std::int64_t>::min()}),
            (std::vector<double>{0.5, -1.0}));
}

TEST(Conversion, FloatIsWidened)
{
  EXPECT_EQ(converted<float>({0.25f, 0.1f, -3.5f}), (std::vector<double>{0.25, static_cast<double>(0.1f), -3.5}));
}

// destination[k] = source[first + k * stride], converted.
TEST(Conversion, FirstAndStridePickTheSamples)
{
  const std::int16_t ints[] = {0, 16384, -1, -16384, 7, 8192};
  double out[3] = {};
  Vexa::TypedBaseFilter<double>::convert_samples(ints, out, 3, 1, 2);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{0.5, -0.5, 0.25}));
  const double doubles[] = {1, 2, 3, 4, 5};
  Vexa::TypedBaseFilter<double>::convert_samples(doubles, out, 2, 0, 3);
  EXPECT_EQ(std::vector<double>(out, out + 2), (std::vector<double>{1, 4}));
  Vexa::TypedBaseFilter<double>::convert_samples(doubles, out, 3, 2, 1);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{3, 4, 5}));
}

}  // namespace
