/*
 * Turns the partial transfers of a stream into whole ones for the state code, and offers the same
 * interface over a byte vector. ReadAll and WriteAll repeat the virtual call, each time from where
 * the last one ended, and check every reported count against what was asked before advancing by
 * it. MemoryByteStream keeps a read cursor that its appending writes never move.
 */
#include "framework/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace Vexa {

std::int32_t ReadAll(ByteStream& stream, void* buffer, std::int32_t size, bool* failed)
{
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::int32_t total = 0;
  *failed = false;
  while (total < size) {
    std::int32_t done = 0;
    const bool ok = stream.read(bytes + total, size - total, &done);
    if (done < 0 || done > size - total) {
      done = 0;  // a stream that reports nonsense delivered nothing usable
    }
    // Bytes that arrive together with a failure still count, so the total grows before ok is
    // tested: 4 of 10 bytes and a failure return 4 with *failed set.
    total += done;
    if (!ok) {
      *failed = true;
      break;
    }
    if (done == 0) {
      break;
    }
  }
  return total;
}

bool WriteAll(ByteStream& stream, const void* buffer, std::int32_t size)
{
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::int32_t total = 0;
  while (total < size) {
    std::int32_t done = 0;
    if (!stream.write(bytes + total, size - total, &done)) {
      return false;  // the count of a failed write says nothing about what is stored
    }
    if (done <= 0 || done > size - total) {
      return false;
    }
    total += done;
  }
  return true;
}

bool MemoryByteStream::read(void* buffer, std::int32_t size, std::int32_t* done)
{
  if (size < 0 || (size > 0 && !buffer)) {
    if (done) {
      *done = 0;
    }
    return false;
  }
  const std::int64_t available = static_cast<std::int64_t>(data.size()) - cursor;
  // With 10 bytes stored and the cursor at 7, a read of 8 copies 3, and the next one copies 0.
  const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(size, std::max<std::int64_t>(available, 0)));
  if (n > 0) {
    std::memcpy(buffer, data.data() + cursor, static_cast<std::size_t>(n));
  }
  cursor += n;
  if (done) {
    *done = n;
  }
  return true;
}

bool MemoryByteStream::write(const void* buffer, std::int32_t size, std::int32_t* done)
{
  if (size < 0 || (size > 0 && !buffer)) {
    if (done) {
      *done = 0;
    }
    return false;
  }
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  data.insert(data.end(), p, p + size);
  if (done) {
    *done = size;
  }
  return true;
}

}  // namespace Vexa
