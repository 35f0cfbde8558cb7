// One input sample that is NaN, infinite or too large to square, through the built bundle
// at both sample sizes: it spoils its own output sample only, and from the next block on
// the instance gives exactly what a fresh instance gives for the same input.

#include "bundle_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace Vexa::test {
namespace {

using hosting::Precision;

constexpr double kRate = 48000;
constexpr std::int32_t kBlock = 256;
constexpr std::size_t kBadBlock = 4;
constexpr std::size_t kBadAt = kBadBlock * kBlock + 100;
constexpr std::size_t kBlocks = 8;

struct BadCase
{
  Precision precision;
  const char* name;
  double value;  // 1e200 arrives as +inf in 32-bit
};

void PrintTo(const BadCase& c, std::ostream* os)
{
  *os << c.name << " at " << (c.precision == Precision::Float64 ? "64" : "32") << " bits";
}

class ModuleBadSample : public ::testing::TestWithParam<BadCase>
{};

TEST_P(ModuleBadSample, SpoilsOneSampleAndTheNextBlockEqualsAFreshInstance)
{
  const BadCase& c = GetParam();
  auto plugin = NewInstance();
  auto fresh = NewInstance();
  WaitForSettledTable(*plugin, kRate, kBlock, c.precision);
  WaitForSettledTable(*fresh, kRate, kBlock, c.precision);

  auto input = hosting::make_test_signal(kBlocks * kBlock, kRate);
  input[kBadAt] = c.value;
  const auto out = Render(*plugin, input, kBlock);
  const std::vector<double> later(input.begin() + (kBadBlock + 1) * kBlock, input.end());
  const auto fresh_out = Render(*fresh, later, kBlock);

  for (std::size_t i = kBadBlock * kBlock; i < (kBadBlock + 1) * kBlock; ++i) {
    if (i != kBadAt) {
      ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
    }
  }
  for (std::size_t i = 0; i < later.size(); ++i) {
    ASSERT_EQ(out[(kBadBlock + 1) * kBlock + i], fresh_out[i]) << "sample " << i << " after the spoilt block";
  }
}

std::vector<BadCase> AllCases()
{
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<BadCase> cases;
  for (const Precision p : {Precision::Float64, Precision::Float32}) {
    cases.push_back({p, "NaN", std::numeric_limits<double>::quiet_NaN()});
    cases.push_back({p, "PlusInf", inf});
    cases.push_back({p, "MinusInf", -inf});
    cases.push_back({p, "Huge", 1e200});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleBadSample, ::testing::ValuesIn(AllCases()), [](const auto& info) {
  return std::string(info.param.precision == Precision::Float64 ? "Float64" : "Float32") + info.param.name;
});

}  // namespace
}  // namespace Vexa::test
