#include "dsp/dynamic/channel_link_filter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vexa {
namespace {

std::int32_t CheckedChannels(std::int32_t channels)
{
  if (channels < 1) {
    throw std::out_of_range("A channel link needs at least one channel");
  }
  return channels;
}

}  // namespace

template <typename DataType>
ChannelLinkFilter<DataType>::ChannelLinkFilter(std::int32_t channels)
  : TypedBaseFilter<DataType>(CheckedChannels(channels), 1)
{}

template <typename DataType>
ChannelLinkFilter<DataType>::~ChannelLinkFilter() = default;

template <typename DataType>
void ChannelLinkFilter<DataType>::compute_block(std::int64_t n)
{
  if (n <= 0) {
    return;
  }
  DataType* out = this->output_buffers[0];
  const DataType* first = this->input_buffers[0];
  std::copy(first, first + n, out);
  for (std::int32_t c = 1; c < this->input_port_count; ++c) {
    const DataType* in = this->input_buffers[static_cast<std::size_t>(c)];
    for (std::int64_t i = 0; i < n; ++i) {
      const DataType x = in[i];
      // Taken when larger, and when NaN, so a NaN anywhere reaches the output; a NaN
      // already there stays (no comparison with it is true).
      out[i] = (x > out[i] || std::isnan(x)) ? x : out[i];
    }
  }
}

template class ChannelLinkFilter<double>;

}  // namespace Vexa
