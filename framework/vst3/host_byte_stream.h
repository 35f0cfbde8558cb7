#pragma once
// The framework's ByteStream over a host's IBStream, so the state calls of the plain layer
// read and write the host's stream directly.

#include "framework/byte_stream.h"
#include "vst3/stream.h"

#include <cstdint>

namespace Vexa {

/// Borrows `stream` for one state call (no reference is added; the host keeps it alive
/// for the call). A read or write succeeds when the host answers kResultOk; the byte
/// count the host reports is passed on, 0 when it reports none.
class HostByteStream final : public ByteStream
{
public:
  explicit HostByteStream(vst3::IBStream& hostStream) : stream(hostStream) {}

  bool read(void* buffer, std::int32_t size, std::int32_t* done) override;
  bool write(const void* buffer, std::int32_t size, std::int32_t* done) override;

private:
  vst3::IBStream& stream;
};

}  // namespace Vexa
