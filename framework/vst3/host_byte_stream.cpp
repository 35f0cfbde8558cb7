/*
 * Forwards each transfer to the host's stream and reduces the result code to success or failure;
 * the byte count is stored even on failure, and a short transfer can still return true.
 */
#include "framework/vst3/host_byte_stream.h"

namespace Vexa {

bool HostByteStream::read(void* buffer, std::int32_t size, std::int32_t* done)
{
  vst3::int32 n = 0;
  const bool ok = stream.read(buffer, size, &n) == vst3::kResultOk;
  if (done != nullptr) {
    *done = n;
  }
  return ok;
}

bool HostByteStream::write(const void* buffer, std::int32_t size, std::int32_t* done)
{
  vst3::int32 n = 0;
  // IBStream::write takes a non-const buffer but only reads it.
  const bool ok = stream.write(const_cast<void*>(buffer), size, &n) == vst3::kResultOk;
  if (done != nullptr) {
    *done = n;
  }
  return ok;
}

}  // namespace Vexa
