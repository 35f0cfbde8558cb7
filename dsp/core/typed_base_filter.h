#pragma once
// Sample buffers with history for filters of one sample type.

#include "dsp/core/base_filter.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace Vexa {

/// Gives each port a buffer: inputs hold the current block (shared with the upstream
/// output buffer when types match and its history is long enough, otherwise converted
/// into storage of our own); outputs receive the current block. Each buffer keeps
/// `history` frames in front of frame 0, so recursive filters read their past at
/// negative indices. After a block of any length, the history holds the last frames of
/// that block, so a signal gives the same output however the host slices it.
///
/// Storage only grows between two reinitializations; with a constant block length
/// nothing is allocated after the first block.
template <typename DataType>
class TypedBaseFilter : public BaseFilter
{
public:
  TypedBaseFilter(std::int32_t input_port_count, std::int32_t output_port_count);
  ~TypedBaseFilter() override;

  void set_input_port_count(std::int32_t n) override;
  void set_output_port_count(std::int32_t n) override;
  std::int32_t type_index() const override;
  void reinitialize() override;
  void compute_block(std::int64_t n) override;
  void prepare_input_buffers(std::int64_t n) final;
  void prepare_output_buffers(std::int64_t n) final;
  void run_block(std::int64_t n) final;

  /// Sizes every output buffer, and every input that keeps storage of its own, for blocks
  /// of up to n frames now, so that no such block allocates. The history and the frames of
  /// the last block stay as they are. Call it outside the audio path, after a rate change
  /// or reinitialize, which release the storage.
  void reserve(std::int64_t n);

  /// Frame 0 of the current output block of `port` (frames -history ... -1 before it).
  const DataType* get_output_buffer(std::int32_t port) const { return output_buffers[static_cast<std::size_t>(port)]; }
  /// Frame 0 of the current input block of `port`.
  const DataType* get_input_buffer(std::int32_t port) const { return input_buffers[static_cast<std::size_t>(port)]; }

  /// destination[k] = source[first + k * stride] converted to DataType, k = 0 ... count - 1.
  /// Integer sources are scaled to [-1, 1): int16 by 2^-15, int32 by 2^-31, int64 by 2^-63.
  template <typename SourceType>
  static void convert_samples(const SourceType* source, DataType* destination, std::int64_t count, std::int32_t first,
                              std::int32_t stride);

protected:
  std::vector<std::unique_ptr<DataType[]>> input_storage;  // empty while the input is shared
  std::vector<const DataType*> input_buffers;              // read-only: may be upstream's memory
  std::vector<std::int64_t> input_capacity;
  std::vector<std::unique_ptr<DataType[]>> output_storage;
  std::vector<DataType*> output_buffers;
  std::vector<std::int64_t> output_capacity;

private:
  void reset_input_side(std::int32_t n);
  /// Input port i in storage of its own, converted from the upstream buffer. Out of line:
  /// shared inputs, the path of every block in a graph of one sample type, stay small.
  [[gnu::noinline]] void convert_input(std::int32_t i, std::int64_t n);
  void reset_output_side(std::int32_t n);

  // Length of the block each storage last held (0 when none), so the history carried
  // into the next block is always the last frames of the previous one.
  std::vector<std::int64_t> input_previous_length;
  std::vector<std::int64_t> output_previous_length;
};

template <typename DataType>
template <typename SourceType>
void TypedBaseFilter<DataType>::convert_samples(const SourceType* source, DataType* destination, std::int64_t count,
                                                std::int32_t first, std::int32_t stride)
{
  const SourceType* s = source + first;
  if constexpr (std::is_same_v<SourceType, DataType>) {
    if (stride == 1) {
      if (count > 0) {
        std::memcpy(destination, s, static_cast<std::size_t>(count) * sizeof(DataType));
      }
      return;
    }
  }
  // Full scale of each integer type maps to [-1, 1): the scales are exact powers of two.
  constexpr double kInt16Scale = 0x1p-15;
  constexpr double kInt32Scale = 0x1p-31;
  constexpr double kInt64FullScale = 0x1p63;
  for (std::int64_t k = 0; k < count; ++k) {
    const SourceType x = s[k * stride];
    double v;
    if constexpr (std::is_same_v<SourceType, std::int16_t>) {
      v = x * kInt16Scale;
    } else if constexpr (std::is_same_v<SourceType, std::int32_t>) {
      v = x * kInt32Scale;
    } else if constexpr (std::is_same_v<SourceType, std::int64_t>) {
      v = -(static_cast<double>(x) / -kInt64FullScale);  // x / 2^63
    } else {
      v = static_cast<double>(x);
    }
    destination[k] = static_cast<DataType>(v);
  }
}

}  // namespace Vexa
