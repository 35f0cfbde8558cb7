/*
 * Feeds a filter graph from one flat block of caller memory, splitting its frames into a separate
 * output buffer per channel. Successive blocks are tied together by position: compute_block reads
 * from it and moves it on, and set_buffer rewinds it. A rate change or reinitialize drops the
 * output buffers but leaves position alone, so reading goes on where it was.
 */
#include "dsp/core/in_pointer_filter.h"

#include <algorithm>
#include <cstring>

namespace Vexa {

template <typename DataType>
InPointerFilter<DataType>::InPointerFilter(const DataType* memory, std::int32_t rows, std::int64_t columns,
                                           bool interleaved)
  : InPointerFilter(memory, PointerLayout::from_matrix(rows, columns, interleaved))
{}

template <typename DataType>
InPointerFilter<DataType>::InPointerFilter(const DataType* memory, const PointerLayout& layout)
  : TypedBaseFilter<DataType>(0, layout.channel_count),
    buffer(memory),
    frame_count(layout.frame_count),
    channel_count(layout.channel_count),
    interleaved(layout.interleaved)
{}

template <typename DataType>
InPointerFilter<DataType>::~InPointerFilter() = default;

template <typename DataType>
void InPointerFilter<DataType>::set_buffer(const DataType* memory, std::int64_t frames) noexcept
{
  buffer = memory;
  frame_count = frames;
  position = 0;
}

template <typename DataType>
void InPointerFilter<DataType>::compute_block(std::int64_t n)
{
  if (n <= 0) {
    return;
  }
  // Frames left in the attached memory; none when nothing is attached.
  const std::int64_t left = buffer != nullptr ? frame_count - position : 0;
  // Past the end left is negative, hence the lower bound of 0. With 10 frames, position 8 and n 4,
  // 2 frames are copied and 2 zeroed; the next block has left -2 and copies none.
  const std::int64_t copied = std::clamp<std::int64_t>(left, 0, n);
  if (!interleaved) {
    for (std::int32_t c = 0; c < channel_count; ++c) {
      DataType* out = this->output_buffers[static_cast<std::size_t>(c)];
      if (copied > 0) {
        // frame_count is also the distance between channels, so planar memory must hold exactly
        // that many frames per channel.
        std::memcpy(out, buffer + c * frame_count + position, static_cast<std::size_t>(copied) * sizeof(DataType));
      }
      std::fill(out + copied, out + n, DataType(0));
    }
  } else {
    for (std::int64_t k = 0; k < copied; ++k) {
      const DataType* frame = buffer + (position + k) * channel_count;
      for (std::int32_t c = 0; c < channel_count; ++c) {
        this->output_buffers[static_cast<std::size_t>(c)][k] = frame[c];
      }
    }
    for (std::int32_t c = 0; c < channel_count; ++c) {
      DataType* out = this->output_buffers[static_cast<std::size_t>(c)];
      std::fill(out + copied, out + n, DataType(0));
    }
  }
  position += n;
}

template class InPointerFilter<double>;

}  // namespace Vexa
