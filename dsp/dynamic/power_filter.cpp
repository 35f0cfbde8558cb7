#include "dsp/dynamic/power_filter.h"

#include <cmath>
#include <stdexcept>

namespace Vexa {

template <typename DataType>
PowerFilter<DataType>::PowerFilter(std::int32_t channels) : TypedBaseFilter<DataType>(channels, channels)
{
  this->output_history = 1;
}

template <typename DataType>
PowerFilter<DataType>::~PowerFilter() = default;

template <typename DataType>
void PowerFilter<DataType>::set_memory(DataType m)
{
  if (!(m >= 0 && m < 1)) {
    throw std::out_of_range("Memory factor must be a positive value less than 1 (so that it doesn't diverge)");
  }
  memory_factor = m;
}

template <typename DataType>
void PowerFilter<DataType>::compute_block(std::int64_t n)
{
  const DataType m = memory_factor;
  const DataType k = 1 - m;
  for (std::int32_t c = 0; c < this->input_port_count; ++c) {
    const DataType* in = this->input_buffers[static_cast<std::size_t>(c)];
    DataType* out = this->output_buffers[static_cast<std::size_t>(c)];
    // The previous power, >= 0. One that is not finite (an input sample that was NaN, an
    // infinity or too large to square) would stay so for good: the follower restarts from
    // silence instead, as after reinitialize.
    DataType y = out[-1];
    if (!std::isfinite(y)) {
      y = 0;
    }
    for (std::int64_t i = 0; i < n; ++i) {
      y = k * in[i] * in[i] + m * y;
      out[i] = y;
    }
  }
}

template class PowerFilter<double>;

}  // namespace Vexa
