/*
 * Adapts the host's C stream callbacks to ByteStream, one class per direction; calls in the
 * opposite direction fail with a count of 0.
 */
#include "framework/clap/host_streams.h"

namespace Vexa {

bool ClapInputStream::read(void* buffer, std::int32_t size, std::int32_t* done)
{
  *done = 0;
  if (stream.read == nullptr) {
    return false;
  }
  // A negative size asks for 0 bytes, as the cast would make it a huge count.
  const std::int64_t got = stream.read(&stream, buffer, static_cast<std::uint64_t>(size > 0 ? size : 0));
  if (got < 0 || got > size) {
    return false;
  }
  *done = static_cast<std::int32_t>(got);
  return true;
}

bool ClapInputStream::write(const void*, std::int32_t, std::int32_t* done)
{
  *done = 0;
  return false;
}

bool ClapOutputStream::read(void*, std::int32_t, std::int32_t* done)
{
  *done = 0;
  return false;
}

bool ClapOutputStream::write(const void* buffer, std::int32_t size, std::int32_t* done)
{
  *done = 0;
  if (stream.write == nullptr) {
    failed = true;
    return false;
  }
  const std::int64_t put = stream.write(&stream, buffer, static_cast<std::uint64_t>(size > 0 ? size : 0));
  if (put < 0 || put > size) {
    // Never cleared again, so Failed() still tells of an early failure after later writes succeed.
    failed = true;
    return false;
  }
  *done = static_cast<std::int32_t>(put);
  return true;
}

}  // namespace Vexa
