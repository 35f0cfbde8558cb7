// Connections, rates, port counts and the pull pass of the graph, with the exact error
// messages and the state each error leaves.

#include "dsp/core/base_filter.h"
#include "tests/support/probe_filters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using Vexa::test::CountingPass;
using Vexa::test::CountingSource;
using Vexa::test::HistoryProbe;
using Vexa::test::set_rates;

const std::string kOutputPortMessage = "Output port does not exist for this filter";
const std::string kInputPortMessage = "Input port doesn't exist for this filter";
const std::string kRateMessage =
    "Input sample rate from this filter must be equal to the output sample rate of the connected filter";
const std::string kZeroRateMessage =
    "Output sampling rate is 0, must be non 0 to compute the needed size for filters processing";

// Runs `f` and returns the message of the std::runtime_error it throws ("" if none).
template <typename F>
std::string runtime_error_of(F&& f)
{
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

struct BadConnection
{
  std::int32_t input_port;
  std::int32_t output_port;
  std::string message;
};

void PrintTo(const BadConnection& c, std::ostream* os)
{
  *os << "input port " << c.input_port << ", output port " << c.output_port;
}

class ConnectInputRefusal : public ::testing::TestWithParam<BadConnection>
{};

// A refused port leaves the previous connection of input port 0 in place.
TEST_P(ConnectInputRefusal, ThrowsAndKeepsThePreviousConnection)
{
  const auto& c = GetParam();
  CountingSource kept(0);
  CountingSource other(1000);
  CountingPass downstream(1);
  downstream.connect_input(0, kept, 0);

  EXPECT_EQ(runtime_error_of([&] { downstream.connect_input(c.input_port, other, c.output_port); }), c.message);

  set_rates(44100, kept, other, downstream);
  downstream.process(3);
  EXPECT_EQ(kept.computed, 1);
  EXPECT_EQ(other.computed, 0);
  EXPECT_EQ(downstream.get_output_buffer(0)[2], 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, ConnectInputRefusal,
    ::testing::Values(BadConnection{0, 1, kOutputPortMessage},  // equal to the upstream's output port count
                      BadConnection{0, -1, kOutputPortMessage}, BadConnection{-1, 0, kInputPortMessage},
                      BadConnection{1, 0, kInputPortMessage},     // equal to this filter's input port count
                      BadConnection{5, 3, kOutputPortMessage}));  // both wrong: the output port is reported

TEST(ConnectInput, RateMismatchStoresTheConnectionThenThrows)
{
  CountingSource first(0);
  CountingSource second(1000);
  CountingPass downstream(1);
  downstream.connect_input(0, first, 0);  // all rates 0: accepted
  second.set_output_rate(48000);

  EXPECT_EQ(runtime_error_of([&] { downstream.connect_input(0, second, 0); }), kRateMessage);

  // The refused connection replaced the first one; with the rates made equal it is used.
  set_rates(48000, downstream);
  downstream.process(2);
  EXPECT_EQ(first.computed, 0);
  EXPECT_EQ(second.computed, 1);
  EXPECT_EQ(downstream.get_output_buffer(0)[1], 1001.0);
}

TEST(ConnectInput, LaterRateChangesAreNotComparedWithConnections)
{
  CountingSource source;
  CountingPass downstream(1);
  set_rates(44100, source, downstream);
  downstream.connect_input(0, source, 0);
  EXPECT_NO_THROW(source.set_output_rate(48000));
}

TEST(Process, ZeroOrNegativeLengthComputesNothingEvenAtRateZero)
{
  CountingSource source;
  CountingPass downstream(1);
  downstream.connect_input(0, source, 0);  // every rate still 0
  EXPECT_NO_THROW(downstream.process(0));
  EXPECT_NO_THROW(downstream.process(-5));
  EXPECT_EQ(source.computed, 0);
  EXPECT_EQ(downstream.computed, 0);
}

TEST(Process, ZeroOutputRateThrowsBeforePullingUpstream)
{
  CountingSource source;
  CountingPass downstream(1);
  downstream.connect_input(0, source, 0);
  set_rates(44100, source);
  EXPECT_EQ(runtime_error_of([&] { downstream.process(4); }), kZeroRateMessage);
  EXPECT_EQ(source.computed, 0);

  // The error leaves nothing to clear: with a rate the same graph processes.
  set_rates(44100, downstream);
  downstream.process(4);
  EXPECT_EQ(source.computed, 1);
  EXPECT_EQ(downstream.computed, 1);
}

// The source feeds three filters that a mixer reads, like the expander's input: each
// pass computes every filter once, the source included.
TEST(Process, SourceReadByThreeFiltersComputesOncePerPass)
{
  CountingSource source;
  CountingPass a(1, 1), b(1, 10), c(1, 100);
  CountingPass mixer(3);
  a.connect_input(0, source, 0);
  b.connect_input(0, source, 0);
  c.connect_input(0, source, 0);
  mixer.connect_input(0, a, 0);
  mixer.connect_input(1, b, 0);
  mixer.connect_input(2, c, 0);
  set_rates(44100, source, a, b, c, mixer);

  mixer.process(4);
  mixer.process(4);
  EXPECT_EQ(source.computed, 2);
  EXPECT_EQ(a.computed, 2);
  EXPECT_EQ(b.computed, 2);
  EXPECT_EQ(c.computed, 2);
  EXPECT_EQ(mixer.computed, 2);
  // Second pass: the source's frames 4 ... 7, each read by all three.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mixer.get_output_buffer(0)[i], 111.0 * (4 + i));
  }
}

TEST(Process, OneFilterMayReadTwoPortsOfTheSameUpstream)
{
  CountingSource source;
  CountingPass sum(2);
  sum.connect_input(0, source, 0);
  sum.connect_input(1, source, 0);
  set_rates(44100, source, sum);
  sum.process(3);
  EXPECT_EQ(source.computed, 1);
  EXPECT_EQ(sum.get_output_buffer(0)[2], 4.0);
}

TEST(Process, FiltersNotUpstreamOfTheCalledOneAreNotComputed)
{
  CountingSource source;
  CountingPass used(1), unused(1);
  used.connect_input(0, source, 0);
  unused.connect_input(0, source, 0);
  set_rates(44100, source, used, unused);
  used.process(8);
  EXPECT_EQ(unused.computed, 0);
}

// Port 0's upstream has computed when port 1 is found unconnected; the next pass after
// connecting port 1 marks everything again and computes it once.
TEST(Process, UnconnectedPortIsReportedAfterEarlierPortsWerePulled)
{
  CountingSource first(0), second(100);
  CountingPass sum(2);
  sum.connect_input(0, first, 0);
  set_rates(44100, first, second, sum);

  EXPECT_EQ(runtime_error_of([&] { sum.process(2); }), "Input port 1 is not connected");
  EXPECT_EQ(first.computed, 1);
  EXPECT_EQ(sum.computed, 0);

  sum.connect_input(1, second, 0);
  sum.process(2);
  EXPECT_EQ(first.computed, 2);
  EXPECT_EQ(second.computed, 1);
  EXPECT_EQ(sum.computed, 1);
  EXPECT_EQ(sum.get_output_buffer(0)[0], 2.0 + 100.0);  // first's frame 2, second's frame 0
}

TEST(Process, UnconnectedPortNumberIsWrittenInDecimal)
{
  CountingSource source;
  CountingPass wide(13);
  for (int p = 0; p < 12; ++p) {
    wide.connect_input(p, source, 0);
  }
  set_rates(44100, source, wide);
  EXPECT_EQ(runtime_error_of([&] { wide.process(1); }), "Input port 12 is not connected");
}

// The order of computing is kept between passes; a change anywhere upstream (a new
// connection, a rate of 0) is followed by the next pass, and a pass started on a filter in
// the middle computes only what that filter needs.
TEST(Process, TheNextPassFollowsAChangeUpstream)
{
  CountingSource first(0), second(100);
  CountingPass middle(1), last(1);
  middle.connect_input(0, first, 0);
  last.connect_input(0, middle, 0);
  set_rates(44100, first, second, middle, last);
  last.process(2);
  last.process(2);
  EXPECT_EQ(last.get_output_buffer(0)[0], 2.0);  // first's frame 2

  middle.connect_input(0, second, 0);
  last.process(2);
  EXPECT_EQ(last.get_output_buffer(0)[0], 100.0);  // second's frame 0
  EXPECT_EQ(first.computed, 2);

  middle.process(2);
  EXPECT_EQ(second.computed, 2);
  EXPECT_EQ(last.computed, 3);

  second.set_output_rate(0);
  EXPECT_EQ(runtime_error_of([&] { last.process(2); }), kZeroRateMessage);
  EXPECT_EQ(middle.computed, 4);  // not computed in the pass that threw
  second.set_output_rate(44100);
  last.process(2);
  EXPECT_EQ(middle.computed, 5);
  EXPECT_EQ(last.computed, 4);
}

// Block length at the input rate: n * input rate / output rate, truncated toward zero.
TEST(Process, UpstreamBlockLengthScalesWithTheRates)
{
  CountingSource source;
  CountingPass downstream(1);
  downstream.connect_input(0, source, 0);
  source.set_output_rate(3);
  downstream.set_input_rate(3);
  downstream.set_output_rate(2);
  downstream.process(5);  // 15 / 2
  downstream.process(4);  // 12 / 2
  EXPECT_EQ(source.frames, 7 + 6);
  EXPECT_EQ(downstream.lengths, (std::vector<std::int64_t>{5, 4}));
}

TEST(Rates, InputRateAlsoSetsAnUnsetOutputRate)
{
  CountingPass f(1);
  f.set_input_rate(48000);
  EXPECT_EQ(f.input_rate(), 48000);
  EXPECT_EQ(f.output_rate(), 48000);
  f.set_input_rate(44100);
  EXPECT_EQ(f.input_rate(), 44100);
  EXPECT_EQ(f.output_rate(), 48000);
  f.set_output_rate(96000);
  EXPECT_EQ(f.input_rate(), 44100);
  EXPECT_EQ(f.output_rate(), 96000);
}

// Both setters reinitialize even with an unchanged value: the history restarts at 0.
TEST(Rates, SettingAnUnchangedRateStillReinitializes)
{
  for (const bool input_side : {true, false}) {
    CountingSource source(1);
    HistoryProbe probe(0, 1);
    probe.connect_input(0, source, 0);
    set_rates(44100, source, probe);
    probe.process(4);
    probe.process(4);
    ASSERT_EQ(probe.output_histories.back(), std::vector<double>{4.0});
    if (input_side) {
      probe.set_input_rate(44100);
    } else {
      probe.set_output_rate(44100);
    }
    probe.process(4);
    EXPECT_EQ(probe.output_histories.back(), std::vector<double>{0.0}) << "input side: " << input_side;
  }
}

TEST(PortCounts, FewerInputsDropConnectionsAndNewOnesStartUnconnected)
{
  CountingSource first(0), second(100);
  CountingPass sum(2);
  sum.connect_input(0, first, 0);
  sum.connect_input(1, second, 0);
  set_rates(44100, first, second, sum);

  sum.set_input_port_count(1);
  EXPECT_EQ(sum.get_input_port_count(), 1);
  sum.process(1);
  EXPECT_EQ(sum.get_output_buffer(0)[0], 0.0);  // port 0 kept: first's frame 0 alone
  EXPECT_EQ(second.computed, 0);

  sum.set_input_port_count(2);
  EXPECT_EQ(runtime_error_of([&] { sum.process(1); }), "Input port 1 is not connected");
  sum.connect_input(1, second, 0);
  sum.process(1);
  EXPECT_EQ(sum.get_output_buffer(0)[0], 2.0 + 100.0);
}

TEST(PortCounts, OutputPortCountBoundsConnections)
{
  CountingSource source;
  CountingPass downstream(1);
  source.set_output_port_count(2);
  EXPECT_EQ(source.get_output_port_count(), 2);
  EXPECT_NO_THROW(downstream.connect_input(0, source, 1));
  source.set_output_port_count(1);
  EXPECT_EQ(runtime_error_of([&] { downstream.connect_input(0, source, 1); }), kOutputPortMessage);
}

}  // namespace
