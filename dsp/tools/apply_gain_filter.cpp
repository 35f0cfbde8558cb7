/*
 * Multiplies gain and signal inputs pairwise into one output per channel, handing each pair to the
 * selected vector pass.
 */
#include "dsp/tools/apply_gain_filter.h"

#include "dsp/core/vector_passes.h"

namespace Vexa {

template <typename DataType>
ApplyGainFilter<DataType>::ApplyGainFilter(std::int32_t channels) : TypedBaseFilter<DataType>(2 * channels, channels)
{
  this->output_history = 1;
}

template <typename DataType>
ApplyGainFilter<DataType>::~ApplyGainFilter() = default;

template <typename DataType>
void ApplyGainFilter<DataType>::compute_block(std::int64_t n)
{
  for (std::int32_t c = 0; c < this->output_port_count; ++c) {
    // Inputs alternate gain and signal: output 1 reads inputs 2 and 3.
    const DataType* gain = this->input_buffers[static_cast<std::size_t>(2 * c)];
    const DataType* signal = this->input_buffers[static_cast<std::size_t>(2 * c + 1)];
    DataType* out = this->output_buffers[static_cast<std::size_t>(c)];
    passes::chosen().multiply(out, gain, signal, n);  // out[i] = gain[i] * signal[i]
  }
}

// The template's members are defined here, so other files can link only against this double
// version.
template class ApplyGainFilter<double>;

}  // namespace Vexa
