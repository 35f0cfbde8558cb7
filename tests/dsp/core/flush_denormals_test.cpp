// Flushing subnormal numbers on the current thread, and restoring the mode afterwards.

#include "dsp/core/flush_denormals.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Volatile operands keep the products from being folded at compile time.
double product(double a, double b)
{
  volatile double x = a;
  volatile double y = b;
  return x * y;
}

TEST(ScopedFlushDenormals, FlushesInsideAndRestoresAfter)
{
  const double tiny = std::numeric_limits<double>::denorm_min() * 1000;  // subnormal
  ASSERT_GT(product(tiny, 0.5), 0.0);
  {
    Vexa::ScopedFlushDenormals guard;
#if VEXA_HAS_MXCSR
    EXPECT_EQ(product(tiny, 0.5), 0.0);                                // subnormal operand
    EXPECT_EQ(product(std::numeric_limits<double>::min(), 0.5), 0.0);  // subnormal result
#endif
    EXPECT_EQ(product(0x1p-1000, 0x1p-20), 0x1p-1020);  // normal numbers untouched
    {
      Vexa::ScopedFlushDenormals nested;
    }
#if VEXA_HAS_MXCSR
    EXPECT_EQ(product(tiny, 0.5), 0.0);  // the inner guard restored the outer mode
#endif
  }
  EXPECT_GT(product(tiny, 0.5), 0.0);
  EXPECT_GT(product(std::numeric_limits<double>::min(), 0.5), 0.0);
}

#if VEXA_HAS_MXCSR
// A thread that flushes already, or half of it (flush-to-zero without denormals-are-zero,
// or the other way), flushes both ways inside and gets its own mode back.
TEST(ScopedFlushDenormals, KeepsAModeThatFlushesAlreadyAndRestoresAPartialOne)
{
  const unsigned original = _mm_getcsr();
  for (const unsigned mode : {0x8040u, 0x8000u, 0x0040u}) {
    _mm_setcsr((original & ~0x8040u) | mode);
    {
      Vexa::ScopedFlushDenormals guard;
      EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u) << mode;
    }
    EXPECT_EQ(_mm_getcsr(), (original & ~0x8040u) | mode) << mode;
  }
  _mm_setcsr(original);
}
#endif

}  // namespace
