#pragma once
// Source filter over caller-owned sample memory.

#include "dsp/core/pointer_layout.h"
#include "dsp/core/typed_base_filter.h"

namespace Vexa {

/// No inputs, one output per channel. Each block copies the next frames of the attached
/// memory to the outputs; frames past the end of the memory read as 0. The memory is not
/// owned and must stay valid until the last process that reads it has returned.
template <typename DataType>
class InPointerFilter final : public TypedBaseFilter<DataType>
{
public:
  /// `rows` x `columns` matrix of samples (see PointerLayout); may be null with 0 frames.
  InPointerFilter(const DataType* memory, std::int32_t rows, std::int64_t columns, bool interleaved);
  ~InPointerFilter() override;

  /// Attaches new memory of `frames` frames per channel and restarts at its frame 0.
  /// Channel count and layout stay as constructed.
  void set_buffer(const DataType* memory, std::int64_t frames) noexcept;
  std::int64_t get_position() const noexcept { return position; }

protected:
  void compute_block(std::int64_t n) override;

private:
  InPointerFilter(const DataType* memory, const PointerLayout& layout);

  std::int64_t position = 0;  // frames read since the memory was attached
  const DataType* buffer;
  std::int64_t frame_count;
  std::int32_t channel_count;
  bool interleaved;
};

}  // namespace Vexa
