#pragma once
// The saved state's layout, written and read here and nowhere else:
//
//   offset 0       NParams() plain parameter values, IEEE-754 doubles, little-endian, 8
//                  bytes each, in parameter order (the StateChunk layout; a preset holds
//                  the same bytes)
//   offset 8 * n   the bypass flag, a little-endian int32: 1 when bypassed, 0 otherwise
//
// 8 * NParams() + 4 bytes; no header, no version. Reading and writing a host's
// stream go through ReadSavedState and WriteSavedState, which touch no plug-in object,
// so a caller runs them without its lock and takes the lock only to snapshot or apply.

#include "framework/byte_stream.h"

#include <cstdint>
#include <vector>

namespace Vexa {

class StateChunk
{
public:
  /// Appends the 8 little-endian bytes of `v`, exactly as held (no clamping, NaN kept).
  void AppendDouble(double v);

  /// Reads the double at byte position `pos` into `*out`. Returns the position after it,
  /// or -1 (and leaves `*out` alone) when fewer than 8 bytes lie at `pos`.
  std::int32_t ReadDouble(double* out, std::int32_t pos) const;

  std::int32_t Size() const { return static_cast<std::int32_t>(bytes.size()); }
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
  StateChunk values;         // the layout of the state's values
};

/// Writes `values` (one double per parameter, as SerializeParams leaves them) and then the
/// bypass flag (WriteAll): a write the stream refuses, whatever count it reports, or one
/// that takes no byte, stops the writing and gives false; a write that takes part of its
/// bytes is continued with the rest.
bool WriteSavedState(ByteStream& stream, const StateChunk& values, bool bypassed);

/// What ReadSavedState took from a stream, before anything is applied.
struct IncomingState
{
  /// The value bytes that arrived, cut to whole doubles: the leading parameters' values.
  std::vector<std::uint8_t> values;
  /// False when the stream reported a failure while the flag was read.
  bool flagRead = false;
  /// The flag is not 0; bytes of it that did not arrive count as 0 (so a stream that ends
  /// after the values turns bypass off).
  bool bypassed = false;
  /// Every value byte and every flag byte arrived and the stream never failed.
  bool complete = false;
};

/// Reads the layout for `nParams` values: reads until the values' bytes arrived, the
/// stream fails or a read delivers nothing, then 4 bytes of flag the same way. Bytes
/// past the flag are not read. False when not one value byte arrives (e.g. a second
/// read of a stream already at its end), with `incoming` then unspecified.
bool ReadSavedState(ByteStream& stream, std::int32_t nParams, IncomingState& incoming);

}  // namespace Vexa
