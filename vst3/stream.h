#pragma once

// Byte streams the host hands over for state: IBStream, its size extension and the
// optional attributes of a stream.

#include "vst3/base.h"

namespace Vexa::vst3 {

struct IAttributeList;

/// A byte stream; valid only during the call that hands it over. Positions count from 0
/// at the first byte the stream exposes (which may be a window onto a larger file).
struct IBStream : FUnknown
{
  static constexpr TUID iid = make_tuid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

  enum IStreamSeekMode : int32 {
    kIBSeekSet = 0,  // from the start
    kIBSeekCur = 1,  // from the current position
    kIBSeekEnd = 2,  // from the end
  };

  /// Reads up to `numBytes`; `*numBytesRead` (if not null) receives how many arrived,
  /// which may be fewer, 0 at the end. [main thread]
  virtual tresult ABI_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
  /// Writes `numBytes`; `*numBytesWritten` (if not null) receives how many were taken. [main thread]
  virtual tresult ABI_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  /// Moves the position; `*result` (if not null) receives the new one. [main thread]
  virtual tresult ABI_CALL seek(int64 pos, int32 mode, int64* result) = 0;
  /// Current position. [main thread]
  virtual tresult ABI_CALL tell(int64* pos) = 0;
};
static_assert(sizeof(IBStream) == sizeof(void*), "an interface is one vtable pointer");

/// Optional size access of a stream.
struct ISizeableStream : FUnknown
{
  static constexpr TUID iid = make_tuid(0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F);

  /// Total size in bytes. [main thread]
  virtual tresult ABI_CALL getStreamSize(int64* size) = 0;
  /// Truncates or extends (zero bytes) to `size`. [main thread]
  virtual tresult ABI_CALL setStreamSize(int64 size) = 0;
};
static_assert(sizeof(ISizeableStream) == sizeof(void*));

/// Optional description of a stream: the file it comes from and extra attributes.
struct IStreamAttributes : FUnknown
{
  static constexpr TUID iid = make_tuid(0xD6CE2FFC, 0xEFAF4B8C, 0x9E74F1BB, 0x12DA44B4);

  /// File name into 128 UTF-16 units. [main thread]
  virtual tresult ABI_CALL getFileName(char16* name) = 0;
  /// The stream's attribute list, owned by the stream. [main thread]
  virtual IAttributeList* ABI_CALL getAttributes() = 0;
};
static_assert(sizeof(IStreamAttributes) == sizeof(void*));

}  // namespace Vexa::vst3
