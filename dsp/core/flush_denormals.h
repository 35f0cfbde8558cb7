#pragma once
// Scoped flush-to-zero / denormals-are-zero mode for the current thread.

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <xmmintrin.h>
#define VEXA_HAS_MXCSR 1
#endif

namespace Vexa {

/// While alive, results and operands below the smallest normal number are taken as 0 on
/// this thread. A one-pole follower fed silence otherwise decays into subnormal numbers,
/// which cost many times more per operation on x86. Only values below the smallest normal
/// double (about 2.2e-308) are affected. The previous mode is restored on destruction.
/// The control register is written only when the thread does not flush already (many
/// hosts run their audio threads so): a write costs about as much as a small block's
/// bookkeeping, a read next to nothing.
class ScopedFlushDenormals
{
public:
#if VEXA_HAS_MXCSR
  ScopedFlushDenormals() noexcept : saved(_mm_getcsr())
  {
    if ((saved & kFlush) != kFlush) {
      _mm_setcsr(saved | kFlush);
    }
  }
  ~ScopedFlushDenormals()
  {
    if ((saved & kFlush) != kFlush) {
      _mm_setcsr(saved);
    }
  }
#else
  ScopedFlushDenormals() noexcept = default;
#endif
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
#if VEXA_HAS_MXCSR
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  static constexpr unsigned kFlush = kFlushToZero | kDenormalsAreZero;
  unsigned saved;
#endif
};

}  // namespace Vexa
