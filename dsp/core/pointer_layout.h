#pragma once
// Shape of caller-owned sample memory seen by the pointer source and sink.

#include <cstdint>

namespace Vexa {

/// The memory is a row-major matrix: planar memory has one row per channel and one column
/// per frame (sample of channel c, frame f at c * frame_count + f); interleaved memory has
/// one row per frame and one column per channel (at f * channel_count + c).
struct PointerLayout
{
  std::int64_t frame_count;
  std::int32_t channel_count;
  bool interleaved;

  static PointerLayout from_matrix(std::int32_t rows, std::int64_t columns, bool interleaved) noexcept
  {
    return interleaved ? PointerLayout{rows, static_cast<std::int32_t>(columns), true}
                       : PointerLayout{columns, rows, false};
  }
};

}  // namespace Vexa
