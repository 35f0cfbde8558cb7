// The element-wise passes: each build (baseline and, where the processor has it, AVX2)
// gives, bit for bit, what the scalar expression gives, for awkward values (NaN with its
// payload, infinities, signed zeros, subnormals, rounding ties to float, the table's index
// edges), every length around the vector widths and unaligned starts.

#include "dsp/core/vector_passes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Vexa::passes::Passes;

constexpr double kEnd = 64;  // a table of 64 entries, as the index pass is told

std::vector<double> AwkwardValues()
{
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v{0.0,
                        -0.0,
                        1.0,
                        -1.0,
                        std::nextafter(-1.0, 0.0),
                        -1e-300,
                        std::numeric_limits<double>::denorm_min(),
                        -std::numeric_limits<double>::denorm_min(),
                        std::numeric_limits<double>::min() / 3,
                        inf,
                        -inf,
                        std::bit_cast<double>(std::uint64_t{0x7ff8000000000123}),  // quiet NaN, payload
                        -std::numeric_limits<double>::quiet_NaN(),
                        1e300,
                        -1e300,
                        3.4028235677973366e38,  // above the largest float: rounds to infinity
                        1.0000000596046448,     // halfway between two floats: ties to even
                        1.0000001788139343,     // the next tie, rounding up
                        std::numeric_limits<float>::denorm_min() / 2.0,
                        kEnd,
                        std::nextafter(kEnd, 0.0),
                        kEnd - 1,
                        0.5,
                        2.75,
                        std::ldexp(1.0, 40)};
  for (int i = 0; i < 40; ++i) {
    v.push_back(std::sin(1.7 * i) * std::pow(10.0, i % 9 - 4));
  }
  return v;
}

bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool Same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Every pass of `p` over `in` (both operands drawn from it, shifted) from `start`, n values,
// against the scalar expressions.
void CheckBuild(const Passes& p, const std::string& build)
{
  const std::vector<double> x = AwkwardValues();
  std::vector<double> y(x.rbegin(), x.rend());
  std::vector<float> x32;
  for (const double v : x) {
    x32.push_back(static_cast<float>(v));
  }
  const double f = 0.3, g = 1 - f, vol = 1.7, inverse = 4, r = 8;
  for (std::size_t start : {0u, 1u, 3u}) {
    for (std::int64_t n : {0, 1, 3, 4, 5, 7, 8, 9, 17, 31, 33}) {
      if (start + static_cast<std::size_t>(n) > x.size()) {
        continue;
      }
      SCOPED_TRACE(build + ", start " + std::to_string(start) + ", n " + std::to_string(n));
      const double* a = x.data() + start;
      const double* b = y.data() + start;
      std::vector<double> out(static_cast<std::size_t>(n) + 1, 99.0);
      std::vector<float> out32(static_cast<std::size_t>(n) + 1, 99.0f);
      std::vector<std::int32_t> entry(static_cast<std::size_t>(n) + 1, 99);
      const auto k = [](std::int64_t i) { return static_cast<std::size_t>(i); };

      p.multiply(out.data(), a, b, n);
      for (std::int64_t i = 0; i < n; ++i) {
        ASSERT_TRUE(Same(out[k(i)], a[i] * b[i])) << "multiply " << i;
      }
      p.scale(out.data(), vol, a, n);
      for (std::int64_t i = 0; i < n; ++i) {
        ASSERT_TRUE(Same(out[k(i)], vol * a[i])) << "scale " << i;
      }
      p.mix(out.data(), f, a, g, b, n);
      for (std::int64_t i = 0; i < n; ++i) {
        const double wet = f * a[i];
        const double dry = g * b[i];
        ASSERT_TRUE(Same(out[k(i)], wet + dry)) << "mix " << i;
      }
      p.table_entries(entry.data(), a, inverse, r, kEnd, kEnd - 1, n);
      for (std::int64_t i = 0; i < n; ++i) {
        const double v = (inverse * a[i]) * r;
        const std::int32_t expected = (v > -1 && v < kEnd) ? static_cast<std::int32_t>(v) : 63;
        ASSERT_EQ(entry[k(i)], expected) << "table_entries " << i << " of " << a[i];
      }
      p.table_loads(out.data(), x.data(), entry.data(), n);
      for (std::int64_t i = 0; i < n; ++i) {
        ASSERT_TRUE(Same(out[k(i)], x[k(entry[k(i)])])) << "table_loads " << i;
      }
      p.widen(out.data(), x32.data() + start, n);
      for (std::int64_t i = 0; i < n; ++i) {
        ASSERT_TRUE(Same(out[k(i)], static_cast<double>(x32[start + k(i)]))) << "widen " << i;
      }
      p.narrow(out32.data(), a, n);
      for (std::int64_t i = 0; i < n; ++i) {
        ASSERT_TRUE(Same(out32[k(i)], static_cast<float>(a[i]))) << "narrow " << i;
      }
      // Nothing written past the end.
      EXPECT_EQ(out[k(n)], 99.0);
      EXPECT_EQ(out32[k(n)], 99.0f);
      EXPECT_EQ(entry[k(n)], 99);
    }
  }
}

TEST(VectorPasses, BaselineGivesTheScalarExpressionsBitForBit) { CheckBuild(Vexa::passes::baseline(), "baseline"); }

TEST(VectorPasses, Avx2GivesTheScalarExpressionsBitForBit)
{
  if (Vexa::passes::avx2() == nullptr) {
    GTEST_SKIP() << "no AVX2 on this processor";
  }
  CheckBuild(*Vexa::passes::avx2(), "avx2");
}

TEST(VectorPasses, TheBuildInUseIsAvx2WhereThereIsOne)
{
  const Passes* avx2 = Vexa::passes::avx2();
  EXPECT_EQ(&Vexa::passes::chosen(), avx2 != nullptr ? avx2 : &Vexa::passes::baseline());
}

}  // namespace
