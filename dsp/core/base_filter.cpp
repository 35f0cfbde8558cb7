#include "dsp/core/base_filter.h"

#include <boost/lexical_cast.hpp>
#include <stdexcept>
#include <string>

namespace Vexa {

namespace {

// Counts the changes to any graph (starting at 1, so a schedule's 0 means "never built"),
// and the schedule builds, whose numbers mark the filters each build has visited.
std::atomic<std::uint64_t> graph_epoch{1};
std::atomic<std::uint64_t> schedule_builds{0};

}  // namespace

void BaseFilter::graph_changed() noexcept { graph_epoch.fetch_add(1, std::memory_order_relaxed); }

BaseFilter::BaseFilter(std::int32_t input_port_count, std::int32_t output_port_count)
  : input_port_count(input_port_count),
    output_port_count(output_port_count),
    connections(static_cast<std::size_t>(input_port_count))
{}

BaseFilter::~BaseFilter() = default;

void BaseFilter::set_input_port_count(std::int32_t n)
{
  graph_changed();
  connections.resize(static_cast<std::size_t>(n));
  input_port_count = n;
}

void BaseFilter::set_output_port_count(std::int32_t n)
{
  graph_changed();
  output_port_count = n;
}

void BaseFilter::reinitialize() { on_reinitialize(); }

void BaseFilter::on_reinitialize() {}

void BaseFilter::run_block(std::int64_t n)
{
  prepare_input_buffers(n);
  prepare_output_buffers(n);
  compute_block(n);
}

void BaseFilter::connect_input(std::int32_t input_port, BaseFilter& upstream, std::int32_t output_port)
{
  if (output_port < 0 || output_port >= upstream.output_port_count) {
    throw std::runtime_error("Output port does not exist for this filter");
  }
  if (input_port < 0 || input_port >= input_port_count) {
    throw std::runtime_error("Input port doesn't exist for this filter");
  }
  graph_changed();
  connections[static_cast<std::size_t>(input_port)] = Connection{output_port, &upstream};
  if (upstream.output_sampling_rate != input_sampling_rate) {
    throw std::runtime_error(
        "Input sample rate from this filter must be equal to the output sample rate of the connected filter");
  }
}

void BaseFilter::set_input_rate(std::int32_t rate)
{
  if (output_sampling_rate == 0) {
    output_sampling_rate = rate;
  }
  input_sampling_rate = rate;
  graph_changed();
  reinitialize();
}

void BaseFilter::set_output_rate(std::int32_t rate)
{
  output_sampling_rate = rate;
  graph_changed();
  reinitialize();
}

bool BaseFilter::schedule_upstream_of(BaseFilter& f, std::uint64_t mark)
{
  if (f.schedule_mark == mark) {
    return true;  // already in the schedule (reached along another path)
  }
  f.schedule_mark = mark;
  // With equal rates every filter computes the sink's block length; 0 frames per second
  // is an error the recursive pass reports.
  if (f.output_sampling_rate == 0 || (f.input_port_count > 0 && f.input_sampling_rate != f.output_sampling_rate)) {
    return false;
  }
  for (const Connection& c : f.connections) {
    if (c.filter == nullptr || !schedule_upstream_of(*c.filter, mark)) {
      return false;
    }
  }
  if (schedule_size == kScheduleLimit) {
    return false;
  }
  schedule[schedule_size++] = &f;
  return true;
}

void BaseFilter::process(std::int64_t n)
{
  const std::uint64_t epoch = graph_epoch.load(std::memory_order_relaxed);
  if (schedule_epoch != epoch) {
    schedule_size = 0;
    schedule_usable = schedule_upstream_of(*this, schedule_builds.fetch_add(1, std::memory_order_relaxed) + 1);
    schedule_epoch = epoch;
  }
  if (schedule_usable && n > 0) {
    // The same steps as the recursive pass, in its order, without walking the graph.
    const std::size_t count = schedule_size;
    for (std::size_t k = 0; k < count; ++k) {
      schedule[k]->pending = true;
    }
    for (std::size_t k = 0; k < count; ++k) {
      BaseFilter& f = *schedule[k];
      f.run_block(n);
      f.pending = false;
    }
    return;
  }
  for (const Connection& c : connections) {
    if (c.filter != nullptr) {
      c.filter->mark_pending();
    }
  }
  pending = true;
  process_if_pending(n);
}

void BaseFilter::mark_pending()
{
  for (const Connection& c : connections) {
    if (c.filter != nullptr) {
      c.filter->mark_pending();
    }
  }
  pending = true;
}

void BaseFilter::process_if_pending(std::int64_t n)
{
  // A negative length is no block at all; it is treated like 0.
  if (n <= 0) {
    return;
  }
  if (output_sampling_rate == 0) {
    throw std::runtime_error(
        "Output sampling rate is 0, must be non 0 to compute the needed size for filters processing");
  }
  if (!pending) {
    return;
  }
  // Block length at the input rate: product first, then the quotient truncated toward zero.
  const std::int64_t m = n * input_sampling_rate / output_sampling_rate;
  for (std::int32_t port = 0; port < input_port_count; ++port) {
    const Connection& c = connections[static_cast<std::size_t>(port)];
    if (c.filter == nullptr) {
      throw std::runtime_error("Input port " + boost::lexical_cast<std::string>(port) + " is not connected");
    }
    c.filter->process_if_pending(m);
  }
  prepare_input_buffers(m);
  prepare_output_buffers(n);
  compute_block(n);
  pending = false;
}

}  // namespace Vexa
