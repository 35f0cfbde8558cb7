/*
 * Implements a byte stream over a vector, with one position shared by reading and writing. Each
 * read or write is counted and its reported byte count zeroed before the arguments are checked, so
 * rejected calls count too and report 0 bytes.
 */
#include "hosting/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Vexa::hosting {

vst3::tresult MemoryStream::read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead)
{
  ++reads;
  if (numBytesRead) {
    *numBytesRead = 0;
  }
  if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) {
    return vst3::kInvalidArgument;
  }
  const std::int64_t size = static_cast<std::int64_t>(data.size());
  // With 10 bytes and position 7, a request for 8 gives 3. At position 12 the difference is -2,
  // which the clamp turns into 0.
  std::int64_t n = std::clamp<std::int64_t>(size - pos, 0, numBytes);
  if (read_chunk > 0) {
    n = std::min<std::int64_t>(n, read_chunk);
  }
  if (n > 0) {
    std::memcpy(buffer, data.data() + pos, static_cast<std::size_t>(n));
  }
  pos += n;
  if (numBytesRead) {
    *numBytesRead = static_cast<vst3::int32>(n);
  }
  return vst3::kResultOk;
}

vst3::tresult MemoryStream::write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten)
{
  ++writes;
  if (numBytesWritten) {
    *numBytesWritten = 0;
  }
  if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) {
    return vst3::kInvalidArgument;
  }
  std::int64_t n = numBytes;
  if (write_capacity >= 0) {
    // With capacity 10 and position 8, a write of 4 bytes stores 2 and returns kResultFalse. A
    // position beyond the capacity stores nothing.
    n = std::clamp<std::int64_t>(write_capacity - pos, 0, n);
  }
  const std::int64_t end = pos + n;
  if (n > 0) {
    // The vector only grows here, so overwriting in the middle keeps the tail. With size 4,
    // writing 2 bytes at position 6 makes the size 8 and leaves bytes 4 and 5 zero.
    if (end > static_cast<std::int64_t>(data.size())) {
      data.resize(static_cast<std::size_t>(end), 0);
    }
    std::memcpy(data.data() + pos, buffer, static_cast<std::size_t>(n));
    pos = end;
  }
  if (numBytesWritten) {
    *numBytesWritten = static_cast<vst3::int32>(n);
  }
  return n == numBytes ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::tresult MemoryStream::seek(vst3::int64 position, vst3::int32 mode, vst3::int64* result)
{
  std::int64_t base = 0;
  switch (mode) {
    case kIBSeekSet: base = 0; break;
    case kIBSeekCur: base = pos; break;
    case kIBSeekEnd: base = static_cast<std::int64_t>(data.size()); break;
    default: return vst3::kInvalidArgument;
  }
  // Tested before the addition because signed overflow is undefined. base is never negative, so
  // only a positive offset can overflow. From the end of 10 bytes, an offset of -4 gives position
  // 6.
  const bool overflow = position > 0 && base > std::numeric_limits<std::int64_t>::max() - position;
  if (overflow || base + position < 0) {
    return vst3::kInvalidArgument;
  }
  pos = base + position;
  if (result) {
    *result = pos;
  }
  return vst3::kResultOk;
}

vst3::tresult MemoryStream::tell(vst3::int64* position)
{
  if (position == nullptr) {
    return vst3::kInvalidArgument;
  }
  *position = pos;
  return vst3::kResultOk;
}

vst3::tresult MemoryStream::getStreamSize(vst3::int64* size)
{
  if (size == nullptr) {
    return vst3::kInvalidArgument;
  }
  *size = static_cast<vst3::int64>(data.size());
  return vst3::kResultOk;
}

vst3::tresult MemoryStream::setStreamSize(vst3::int64 size)
{
  if (size < 0 || (write_capacity >= 0 && size > write_capacity)) {
    return vst3::kInvalidArgument;
  }
  // The position is left alone, so after shrinking it can lie past the end.
  data.resize(static_cast<std::size_t>(size), 0);
  return vst3::kResultOk;
}

}  // namespace Vexa::hosting
