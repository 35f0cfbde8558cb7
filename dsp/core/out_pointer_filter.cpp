/*
 * Collects the per-channel input buffers of a filter graph into one flat block of caller memory.
 * With no outputs of its own, the filter ends a graph: process on it pulls a block through the
 * upstream filters, then compute_block writes that block at position. set_buffer moves position
 * back to 0, while reinitialize does not touch it.
 */
#include "dsp/core/out_pointer_filter.h"

#include <algorithm>
#include <cstring>

namespace Vexa {

template <typename DataType>
OutPointerFilter<DataType>::OutPointerFilter(DataType* memory, std::int32_t rows, std::int64_t columns,
                                             bool interleaved)
  : OutPointerFilter(memory, PointerLayout::from_matrix(rows, columns, interleaved))
{}

template <typename DataType>
OutPointerFilter<DataType>::OutPointerFilter(DataType* memory, const PointerLayout& layout)
  : TypedBaseFilter<DataType>(layout.channel_count, 0),
    buffer(memory),
    frame_count(layout.frame_count),
    channel_count(layout.channel_count),
    interleaved(layout.interleaved)
{}

template <typename DataType>
OutPointerFilter<DataType>::~OutPointerFilter() = default;

template <typename DataType>
void OutPointerFilter<DataType>::set_buffer(DataType* memory, std::int64_t frames) noexcept
{
  buffer = memory;
  frame_count = frames;
  position = 0;
}

template <typename DataType>
void OutPointerFilter<DataType>::compute_block(std::int64_t n)
{
  if (n <= 0) {
    return;
  }
  // Frames that still fit in the attached memory; none when nothing is attached.
  const std::int64_t left = buffer != nullptr ? frame_count - position : 0;
  const std::int64_t copied = std::clamp<std::int64_t>(left, 0, n);
  // This test also keeps a null buffer out of the pointer arithmetic below, since left is then 0.
  if (copied > 0) {
    if (!interleaved) {
      for (std::int32_t c = 0; c < channel_count; ++c) {
        std::memcpy(buffer + c * frame_count + position, this->input_buffers[static_cast<std::size_t>(c)],
                    static_cast<std::size_t>(copied) * sizeof(DataType));
      }
    } else {
      for (std::int64_t k = 0; k < copied; ++k) {
        // With 2 channels, position 3 and k 1, the frame starts at sample 8.
        DataType* frame = buffer + (position + k) * channel_count;
        for (std::int32_t c = 0; c < channel_count; ++c) {
          frame[c] = this->input_buffers[static_cast<std::size_t>(c)][k];
        }
      }
    }
  }
  // Advances by n even when frames were dropped, so position can exceed frame_count; later blocks
  // then write nothing until set_buffer.
  position += n;
}

template class OutPointerFilter<double>;

}  // namespace Vexa
