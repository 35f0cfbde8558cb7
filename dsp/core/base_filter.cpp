#include "dsp/core/base_filter.h"

#include <boost/lexical_cast.hpp>
#include <stdexcept>
#include <string>

namespace Vexa {

BaseFilter::BaseFilter(std::int32_t input_port_count, std::int32_t output_port_count)
  : input_port_count(input_port_count),
    output_port_count(output_port_count),
    connections(static_cast<std::size_t>(input_port_count))
{}

BaseFilter::~BaseFilter() = default;

void BaseFilter::set_input_port_count(std::int32_t n)
{
  connections.resize(static_cast<std::size_t>(n));
  input_port_count = n;
}

void BaseFilter::set_output_port_count(std::int32_t n) { output_port_count = n; }

void BaseFilter::reinitialize() { on_reinitialize(); }

void BaseFilter::on_reinitialize() {}

void BaseFilter::connect_input(std::int32_t input_port, BaseFilter& upstream, std::int32_t output_port)
{
  if (output_port < 0 || output_port >= upstream.output_port_count) {
    throw std::runtime_error("Output port does not exist for this filter");
  }
  if (input_port < 0 || input_port >= input_port_count) {
    throw std::runtime_error("Input port doesn't exist for this filter");
  }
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
  reinitialize();
}

void BaseFilter::set_output_rate(std::int32_t rate)
{
  output_sampling_rate = rate;
  reinitialize();
}

void BaseFilter::process(std::int64_t n)
{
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
