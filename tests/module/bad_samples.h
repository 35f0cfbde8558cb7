#pragma once
// The bad input samples the module tests send at both sample sizes: NaN, the two
// infinities and a value too large to square (1e200, which arrives as +inf at 32 bits).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace Vexa::test {

struct BadSample
{
  int bits;  // the sample size it is sent at: 64 or 32
  const char* name;
  double value;
};

inline void PrintTo(const BadSample& c, std::ostream* os) { *os << c.name << " at " << c.bits << " bits"; }

/// Every bad sample at 64 bits, then at 32.
inline std::vector<BadSample> AllBadSamples()
{
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<BadSample> cases;
  for (const int bits : {64, 32}) {
    cases.push_back({bits, "NaN", std::numeric_limits<double>::quiet_NaN()});
    cases.push_back({bits, "PlusInf", inf});
    cases.push_back({bits, "MinusInf", -inf});
    cases.push_back({bits, "Huge", 1e200});
  }
  return cases;
}

/// The case's name in the test log, e.g. "Float32Huge".
inline std::string BadSampleName(const ::testing::TestParamInfo<BadSample>& info)
{
  return std::string(info.param.bits == 64 ? "Float64" : "Float32") + info.param.name;
}

}  // namespace Vexa::test
