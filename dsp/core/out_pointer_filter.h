#pragma once
// Sink filter over caller-owned sample memory.

#include "dsp/core/pointer_layout.h"
#include "dsp/core/typed_base_filter.h"

namespace Vexa {

/// One input per channel, no outputs. Each block copies the inputs into the next frames of
/// the attached memory; of a block running past the end only the frames that fit are
/// written. The memory is not owned. Because the sink computes last in a pass, it may share
/// memory with the source (in-place processing): every input frame is read first.
template <typename DataType>
class OutPointerFilter final : public TypedBaseFilter<DataType>
{
public:
  OutPointerFilter(DataType* memory, std::int32_t rows, std::int64_t columns, bool interleaved);
  ~OutPointerFilter() override;

  void set_buffer(DataType* memory, std::int64_t frames) noexcept;
  std::int64_t get_position() const noexcept { return position; }

protected:
  void compute_block(std::int64_t n) override;

private:
  OutPointerFilter(DataType* memory, const PointerLayout& layout);

  std::int64_t position = 0;  // frames written since the memory was attached
  DataType* buffer;
  std::int64_t frame_count;
  std::int32_t channel_count;
  bool interleaved;
};

}  // namespace Vexa
