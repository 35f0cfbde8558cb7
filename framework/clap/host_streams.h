#pragma once
// The host's CLAP streams as the plain layer's ByteStream: a read or write of -1 is a
// failure, any other count the bytes moved (possibly fewer than asked).

#include "clap/state.h"
#include "framework/byte_stream.h"

namespace Vexa {

class ClapInputStream final : public ByteStream
{
public:
  explicit ClapInputStream(const clap::clap_istream& s) : stream(s) {}
  bool read(void* buffer, std::int32_t size, std::int32_t* done) override;
  bool write(const void*, std::int32_t, std::int32_t* done) override;

private:
  const clap::clap_istream& stream;
};

class ClapOutputStream final : public ByteStream
{
public:
  explicit ClapOutputStream(const clap::clap_ostream& s) : stream(s) {}
  bool read(void*, std::int32_t, std::int32_t* done) override;
  bool write(const void* buffer, std::int32_t size, std::int32_t* done) override;
  /// Whether a write reported a failure (whatever count came with it).
  bool Failed() const { return failed; }

private:
  const clap::clap_ostream& stream;
  bool failed = false;
};

}  // namespace Vexa
