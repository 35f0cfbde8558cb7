/*
 * Appends doubles or raw blocks to a growable byte buffer and reads doubles back, each as eight
 * bytes with the lowest first.
 */
#include "framework/state_chunk.h"

#include <bit>
#include <cstring>

namespace Vexa {

void StateChunk::AppendDouble(double v)
{
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  std::uint8_t le[8];
  for (int i = 0; i < 8; ++i) {
    le[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  bytes.insert(bytes.end(), le, le + 8);
}

void StateChunk::AppendBytes(const void* data, std::int32_t size)
{
  // Without this test a negative size would put the end of the range before its start.
  if (size <= 0 || !data) {
    return;
  }
  const auto* p = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + size);
}

std::int32_t StateChunk::ReadDouble(double* out, std::int32_t pos) const
{
  // With 88 bytes held, 80 is the last position that can be read; 81 gives -1.
  if (pos < 0 || static_cast<std::size_t>(pos) + 8 > bytes.size()) {
    return -1;
  }
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) {
    bits |= std::uint64_t(bytes[static_cast<std::size_t>(pos) + i]) << (8 * i);
  }
  *out = std::bit_cast<double>(bits);
  return pos + 8;
}

// A negative size empties the buffer instead of turning into a huge size_t.
void StateChunk::Resize(std::int32_t size) { bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0); }

}  // namespace Vexa
