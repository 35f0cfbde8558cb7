#pragma once
// A byte stream as the state calls see it. The VST3 adapter wraps the host's stream in
// one; tests and tools use MemoryByteStream.

#include <cstdint>
#include <utility>
#include <vector>

namespace Vexa {

struct ByteStream
{
  virtual ~ByteStream() = default;
  /// Reads up to `size` bytes into `buffer`; `*done` (never null when called by the
  /// framework) receives how many arrived, which may be fewer. False reports a failure.
  virtual bool read(void* buffer, std::int32_t size, std::int32_t* done) = 0;
  /// Writes `size` bytes; `*done` receives how many were taken. False reports a failure.
  virtual bool write(const void* buffer, std::int32_t size, std::int32_t* done) = 0;
};

/// Reads until `size` bytes arrived, the stream reports a failure or a read delivers
/// nothing; a count outside [0, what was asked] counts as nothing. Returns the bytes that
/// arrived; `*failed` tells whether the stream reported a failure.
std::int32_t ReadAll(ByteStream& stream, void* buffer, std::int32_t size, bool* failed);

/// Writes `size` bytes, continuing after a write that takes only part of them. A write
/// that reports a failure is one whatever count it gives, and ends the writing, as does a
/// write that takes nothing. True only when every byte was taken by writes that all
/// succeeded. Every format's state writer goes through here.
bool WriteAll(ByteStream& stream, const void* buffer, std::int32_t size);

/// A stream over a byte vector: reads from a cursor, writes append at the end.
/// A read at the end succeeds with 0 bytes.
class MemoryByteStream final : public ByteStream
{
public:
  MemoryByteStream() = default;
  explicit MemoryByteStream(std::vector<std::uint8_t> contents) : data(std::move(contents)) {}

  bool read(void* buffer, std::int32_t size, std::int32_t* done) override;
  bool write(const void* buffer, std::int32_t size, std::int32_t* done) override;

  const std::vector<std::uint8_t>& Bytes() const { return data; }
  std::int64_t ReadPosition() const { return cursor; }
  void Rewind() { cursor = 0; }

private:
  std::vector<std::uint8_t> data;
  std::int64_t cursor = 0;
};

}  // namespace Vexa
