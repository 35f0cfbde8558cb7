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

}  // namespace
