/*
 * Turns doubles into bytes by shifting their bit pattern, so the stored order is little-endian
 * whatever the processor's own order is, and moves a whole state between memory and a ByteStream.
 * Writing sends the values first and the flag second; reading takes them in the same order and
 * records how much arrived, leaving it to the caller to apply the result.
 */
#include "framework/saved_state.h"

#include <bit>
#include <cstring>

namespace Vexa {
namespace {

constexpr std::int32_t kDoubleBytes = 8;
constexpr std::int32_t kFlagBytes = 4;

}  // namespace

void StateChunk::AppendDouble(double v)
{
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  std::uint8_t le[kDoubleBytes];
  for (int i = 0; i < kDoubleBytes; ++i) {
    le[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  bytes.insert(bytes.end(), le, le + kDoubleBytes);
}

std::int32_t StateChunk::ReadDouble(double* out, std::int32_t pos) const
{
  // The sign is tested before the cast and the sum is done in size_t, so a large position can't
  // wrap. With 16 bytes held, position 8 is read and position 9 gives -1.
  if (pos < 0 || static_cast<std::size_t>(pos) + kDoubleBytes > bytes.size()) {
    return -1;
  }
  std::uint64_t bits = 0;
  for (int i = 0; i < kDoubleBytes; ++i) {
    bits |= std::uint64_t(bytes[static_cast<std::size_t>(pos) + i]) << (8 * i);
  }
  *out = std::bit_cast<double>(bits);
  return pos + kDoubleBytes;
}

bool WriteSavedState(ByteStream& stream, const StateChunk& values, bool bypassed)
{
  const std::uint32_t flag = bypassed ? 1 : 0;
  std::uint8_t le[kFlagBytes];
  for (int i = 0; i < kFlagBytes; ++i) {
    le[i] = static_cast<std::uint8_t>(flag >> (8 * i));
  }
  // A failed write of the values ends the expression, so the flag never lands at a wrong offset
  // behind a partial block.
  return WriteAll(stream, values.Data(), values.Size()) && WriteAll(stream, le, kFlagBytes);
}

bool ReadSavedState(ByteStream& stream, std::int32_t nParams, IncomingState& incoming)
{
  const std::int32_t size = nParams > 0 ? nParams * kDoubleBytes : 0;
  incoming.values.assign(static_cast<std::size_t>(size), 0);
  bool failed = false;
  const std::int32_t arrived = ReadAll(stream, incoming.values.data(), size, &failed);
  if (arrived == 0) {
    return false;
  }
  // Only values whose eight bytes all arrived count, so no double is half overwritten.
  incoming.values.resize(static_cast<std::size_t>(arrived / kDoubleBytes * kDoubleBytes));

  std::uint8_t le[kFlagBytes] = {0, 0, 0, 0};
  // Kept apart because the flag's read gets the same variable: flagRead looks only at its state
  // afterwards, while complete needs both reads to have gone well.
  const bool valuesFailed = failed;
  const std::int32_t flagArrived = ReadAll(stream, le, kFlagBytes, &failed);
  incoming.flagRead = !failed;
  // For 3 parameters size is 24; if 20 bytes arrive, values is cut to 16 and complete is false,
  // yet the function still returns true.
  incoming.complete = !valuesFailed && !failed && arrived == size && flagArrived == kFlagBytes;
  const std::uint32_t flag =
      std::uint32_t(le[0]) | (std::uint32_t(le[1]) << 8) | (std::uint32_t(le[2]) << 16) | (std::uint32_t(le[3]) << 24);
  incoming.bypassed = flag != 0;
  return true;
}

}  // namespace Vexa
