/*
 * Applies the gain on input 0 to every other input, one output per signal, after checking the
 * channel count during construction.
 */
#include "dsp/tools/apply_shared_gain_filter.h"

#include <stdexcept>

namespace Vexa {
namespace {

std::int32_t CheckedChannels(std::int32_t channels)
{
  // Runs inside the base class initialiser, so a bad count throws before any ports are set up; 0
  // would otherwise ask for one input and no outputs.
  if (channels < 1) {
    throw std::out_of_range("A shared gain needs at least one channel");
  }
  return channels;
}

}  // namespace

template <typename DataType>
ApplySharedGainFilter<DataType>::ApplySharedGainFilter(std::int32_t channels)
  : TypedBaseFilter<DataType>(CheckedChannels(channels) + 1, channels)
{}

template <typename DataType>
ApplySharedGainFilter<DataType>::~ApplySharedGainFilter() = default;

template <typename DataType>
void ApplySharedGainFilter<DataType>::compute_block(std::int64_t n)
{
  const DataType* gain = this->input_buffers[0];
  for (std::int32_t c = 0; c < this->output_port_count; ++c) {
    // Skips the gain port: channel 0 reads input 1.
    const DataType* signal = this->input_buffers[static_cast<std::size_t>(c + 1)];
    DataType* out = this->output_buffers[static_cast<std::size_t>(c)];
    for (std::int64_t i = 0; i < n; ++i) {
      out[i] = gain[i] * signal[i];
    }
  }
}

template class ApplySharedGainFilter<double>;

}  // namespace Vexa
