#pragma once
// A growable byte buffer holding parameter values as little-endian IEEE-754 doubles,
// 8 bytes each, in parameter order: the first 88 bytes of a saved state, or a preset.

#include <cstdint>
#include <vector>

namespace Vexa {

class StateChunk
{
public:
  /// Appends the 8 little-endian bytes of `v`, exactly as held (no clamping, NaN kept).
  void AppendDouble(double v);
  /// Appends `size` raw bytes.
  void AppendBytes(const void* data, std::int32_t size);

  /// Reads the double at byte position `pos` into `*out`. Returns the position after it,
  /// or -1 (and leaves `*out` alone) when fewer than 8 bytes lie at `pos`.
  std::int32_t ReadDouble(double* out, std::int32_t pos) const;

  std::int32_t Size() const { return static_cast<std::int32_t>(bytes.size()); }
  /// Grows (zero-filled) or shrinks the buffer to `size` bytes.
  void Resize(std::int32_t size);
  void Clear() { bytes.clear(); }
  std::uint8_t* Data() { return bytes.data(); }
  const std::uint8_t* Data() const { return bytes.data(); }

private:
  std::vector<std::uint8_t> bytes;
};

/// One factory preset: its name and one value per parameter in parameter order.
struct PresetSlot
{
  bool filled = false;       // holds a preset; false until filled, never unfilled again
  char name[256] = "empty";  // at most 255 characters
  StateChunk values;         // the layout of the state's first 88 bytes
};

}  // namespace Vexa
