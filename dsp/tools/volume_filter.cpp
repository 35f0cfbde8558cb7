/*
 * Scales each channel by one linear factor, which set_volume_db derives from decibels ahead of
 * time so that the block loop only multiplies.
 */
#include "dsp/tools/volume_filter.h"

#include "dsp/core/vector_passes.h"

#include <cmath>

namespace Vexa {

template <typename DataType>
VolumeFilter<DataType>::VolumeFilter(std::int32_t channels) : TypedBaseFilter<DataType>(channels, channels)
{}

template <typename DataType>
VolumeFilter<DataType>::~VolumeFilter() = default;

template <typename DataType>
void VolumeFilter<DataType>::set_volume_db(DataType db)
{
  // Dividing by 20 makes this an amplitude ratio: 20 dB gives 10, 0 dB gives 1 and -20 dB gives
  // 0.1.
  volume = std::pow(DataType(10), db / 20);
}

template <typename DataType>
void VolumeFilter<DataType>::compute_block(std::int64_t n)
{
  const DataType v = volume;
  for (std::int32_t c = 0; c < this->input_port_count; ++c) {
    const DataType* in = this->input_buffers[static_cast<std::size_t>(c)];
    DataType* out = this->output_buffers[static_cast<std::size_t>(c)];
    passes::chosen().scale(out, v, in, n);  // out[i] = v * in[i]
  }
}

template class VolumeFilter<double>;

}  // namespace Vexa
