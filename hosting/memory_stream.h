#pragma once

// A growable in-memory byte stream, as a host hands to getState / setState.

#include "hosting/ref_counted.h"
#include "vst3/stream.h"

#include <cstdint>
#include <vector>

namespace Vexa::hosting {

/// IBStream + ISizeableStream over a byte vector. Semantics:
/// - read copies min(n, size - pos) bytes (0 at or past the end) and returns kResultOk;
///   a read chunk limit (set_read_chunk) makes every read return at most that many bytes,
///   to exercise a reader's handling of short reads.
/// - write at pos overwrites and extends; writing past the end fills the gap with zeros;
///   beyond the write capacity (set_write_capacity) the write is short and returns kResultFalse.
/// - seek to a negative position is kInvalidArgument and keeps the position; past the end is
///   allowed. Negative byte counts and null buffers (with n > 0) are kInvalidArgument.
/// Not thread-safe; a stream is used by one call at a time.
class MemoryStream final : public RefCounted<vst3::IBStream, vst3::ISizeableStream>
{
public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> initial) : data(std::move(initial)) {}

  const std::vector<std::uint8_t>& bytes() const noexcept { return data; }
  std::int64_t position() const noexcept { return pos; }
  /// Every read returns at most `max_bytes` (> 0); 0 removes the limit.
  void set_read_chunk(std::int32_t max_bytes) noexcept { read_chunk = max_bytes; }
  /// The stream never grows beyond `max_bytes`; negative removes the limit.
  void set_write_capacity(std::int64_t max_bytes) noexcept { write_capacity = max_bytes; }
  /// Number of read / write calls so far (a reader that loops on short reads makes several).
  int read_calls() const noexcept { return reads; }
  int write_calls() const noexcept { return writes; }

  vst3::tresult ABI_CALL read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
  vst3::tresult ABI_CALL write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
  vst3::tresult ABI_CALL seek(vst3::int64 position, vst3::int32 mode, vst3::int64* result) override;
  vst3::tresult ABI_CALL tell(vst3::int64* position) override;
  vst3::tresult ABI_CALL getStreamSize(vst3::int64* size) override;
  vst3::tresult ABI_CALL setStreamSize(vst3::int64 size) override;

private:
  std::vector<std::uint8_t> data;
  std::int64_t pos = 0;
  std::int32_t read_chunk = 0;
  std::int64_t write_capacity = -1;
  int reads = 0;
  int writes = 0;
};

}  // namespace Vexa::hosting
