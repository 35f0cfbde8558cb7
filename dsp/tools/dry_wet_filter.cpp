/*
 * Blends wet and dry input pairs into one output per channel, using a weight that set_dry_wet
 * validates and each block reads once.
 */
#include "dsp/tools/dry_wet_filter.h"

#include "dsp/core/vector_passes.h"

#include <stdexcept>

namespace Vexa {

template <typename DataType>
DryWetFilter<DataType>::DryWetFilter(std::int32_t channels) : TypedBaseFilter<DataType>(2 * channels, channels)
{}

template <typename DataType>
DryWetFilter<DataType>::~DryWetFilter() = default;

template <typename DataType>
void DryWetFilter<DataType>::set_dry_wet(DataType f)
{
  // Written as a negated range test because comparisons with NaN are false, so NaN is refused too.
  // The throw comes before the assignment, which keeps the old weight.
  if (!(f >= 0 && f <= 1)) {
    throw std::out_of_range("Dry/wet must be a value between 0 and 1");
  }
  dry_wet = f;
}

template <typename DataType>
void DryWetFilter<DataType>::compute_block(std::int64_t n)
{
  const DataType f = dry_wet;
  // The weights sum to one: f = 0.25 gives g = 0.75.
  const DataType g = 1 - f;
  for (std::int32_t c = 0; c < this->output_port_count; ++c) {
    const DataType* wet = this->input_buffers[static_cast<std::size_t>(2 * c)];
    const DataType* dry = this->input_buffers[static_cast<std::size_t>(2 * c + 1)];
    DataType* out = this->output_buffers[static_cast<std::size_t>(c)];
    passes::chosen().mix(out, f, wet, g, dry, n);  // out[i] = f * wet[i] + g * dry[i]
  }
}

template class DryWetFilter<double>;

}  // namespace Vexa
