// One input sample that is NaN, infinite or too large to square, through the wired chain
// on both gain paths: it spoils its own output sample only, and from the next block on the
// chain gives exactly what a fresh chain gives for the same input.

#include "tests/support/expander_chain.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Vexa::test::ExpanderChain;
using Vexa::test::ExpanderSettings;

constexpr std::int32_t kRate = 44100;
constexpr std::int64_t kBlock = 256;
constexpr std::int64_t kBadBlock = 4;
constexpr std::int64_t kBadAt = kBadBlock * kBlock + 100;
constexpr std::int64_t kLaterBlocks = 3;

ExpanderSettings settings()
{
  ExpanderSettings s;
  s.threshold_db = -30;
  s.color = 0.3;
  s.quality = 0.05;
  s.dry_wet = 0.7;
  return s;
}

struct BadSample
{
  const char* name;
  double value;
};

struct BadCase
{
  BadSample sample;
  bool direct;  // while the table is rebuilt, else from the table
};

void PrintTo(const BadCase& c, std::ostream* os)
{
  *os << c.sample.name << (c.direct ? " on the direct path" : " from the table");
}

class ChainBadSample : public ::testing::TestWithParam<BadCase>
{};

TEST_P(ChainBadSample, SpoilsOneSampleAndTheNextBlockEqualsAFreshChain)
{
  const auto [bad, direct] = GetParam();
  auto input = Vexa::test::tone_bursts(kRate, 0.2, {-6, -36, -12, -45}, 0.03, 0.02, -55).samples;
  input.resize(static_cast<std::size_t>((kBadBlock + 1 + kLaterBlocks) * kBlock));
  input[static_cast<std::size_t>(kBadAt)] = bad.value;

  bool observed = false;
  for (int attempt = 0; attempt < 20 && !observed; ++attempt) {
    auto s = settings();
    ExpanderChain chain(kRate, s);
    ExpanderChain fresh(kRate, s);
    chain.wait();
    fresh.wait();
    std::vector<double> out(input.size());
    std::vector<double> fresh_out(input.size());
    const auto run = [&](ExpanderChain& c, std::vector<double>& o, std::int64_t first, std::int64_t last) {
      for (std::int64_t b = first; b < last; ++b) {
        c.process(input.data() + b * kBlock, o.data() + b * kBlock, kBlock);
      }
    };
    run(chain, out, 0, kBadBlock);
    if (direct) {
      // Both chains rebuild their tables for the same new curve meanwhile.
      s.color += 0.01 * (attempt + 1);
      chain.gain.set_color(s.color);
      fresh.gain.set_color(s.color);
    }
    run(chain, out, kBadBlock, kBadBlock + 1 + kLaterBlocks);
    run(fresh, fresh_out, kBadBlock + 1, kBadBlock + 1 + kLaterBlocks);
    if (direct && !(chain.gain.is_rebuilding() && fresh.gain.is_rebuilding())) {
      continue;  // a job finished before the last block: try again
    }
    observed = true;
    for (std::int64_t i = kBadBlock * kBlock; i < (kBadBlock + 1) * kBlock; ++i) {
      if (i != kBadAt) {
        ASSERT_TRUE(std::isfinite(out[static_cast<std::size_t>(i)])) << "sample " << i;
      }
    }
    for (std::int64_t i = (kBadBlock + 1) * kBlock; i < static_cast<std::int64_t>(input.size()); ++i) {
      ASSERT_EQ(out[static_cast<std::size_t>(i)], fresh_out[static_cast<std::size_t>(i)]) << "sample " << i;
    }
  }
  EXPECT_TRUE(observed) << "every rebuild finished before the last block";
}

std::vector<BadCase> all_cases()
{
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<BadCase> cases;
  for (const bool direct : {false, true}) {
    for (const BadSample s : {BadSample{"NaN", std::numeric_limits<double>::quiet_NaN()}, BadSample{"PlusInf", inf},
                              BadSample{"MinusInf", -inf}, BadSample{"Huge", 1e200}}) {
      cases.push_back({s, direct});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Samples, ChainBadSample, ::testing::ValuesIn(all_cases()), [](const auto& info) {
  return std::string(info.param.sample.name) + (info.param.direct ? "Direct" : "Table");
});

}  // namespace
