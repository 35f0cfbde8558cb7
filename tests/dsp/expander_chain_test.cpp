// The eight filters wired as the plug-in wires them, against a per-sample model, and the
// invariants the host relies on: slicing, in-place buffers, dry/wet extremes, resets.

#include "tests/support/expander_chain.h"
#include "tests/support/reference_expander.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Vexa::test::ExpanderChain;
using Vexa::test::ExpanderSettings;
using Vexa::test::ReferenceExpander;

constexpr std::int32_t kRate = 44100;

// Bursts from 24 dB above to 15 dB below a -30 dB threshold, over a -55 dBFS noise floor.
std::vector<double> test_signal(double seconds)
{
  return Vexa::test::tone_bursts(kRate, seconds, {-6, -24, -36, -12, -45, -30}, 0.15, 0.1, -55).samples;
}

// Every curve term in play: a soft knee, colour, make-up gain and a wet/dry blend.
ExpanderSettings busy_settings()
{
  ExpanderSettings s;
  s.power_ms = 5;
  s.attack_ms = 1;
  s.release_ms = 100;
  s.threshold_db = -30;
  s.slope = 2.5;
  s.softness = -2;
  s.color = 0.3;
  s.quality = 0.05;
  s.max_reduction_db = -50;
  s.makeup_db = 6;
  s.dry_wet = 0.8;
  return s;
}

std::vector<double> run_blocks(ExpanderChain& chain, const std::vector<double>& input,
                               const std::vector<std::int64_t>& pattern)
{
  std::vector<double> out(input.size(), -99);
  std::size_t at = 0;
  for (std::size_t k = 0; at < input.size(); ++k) {
    const auto n = std::min<std::int64_t>(pattern[k % pattern.size()], static_cast<std::int64_t>(input.size() - at));
    chain.process(input.data() + at, out.data() + at, n);
    at += static_cast<std::size_t>(n);
  }
  return out;
}

// Largest |a - b| / max(|b|, tiny).
double max_relative_error(const std::vector<double>& a, const std::vector<double>& b)
{
  double worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    worst = std::max(worst, std::abs(a[i] - b[i]) / std::max(std::abs(b[i]), 1e-300));
  }
  return worst;
}

TEST(ExpanderChain, MatchesThePerSampleModelOnTheTablePath)
{
  const auto s = busy_settings();
  ExpanderChain chain(kRate, s);
  chain.wait();
  const auto input = test_signal(2.0);
  const auto got = run_blocks(chain, input, {512});
  const auto expected = ReferenceExpander(s, kRate, ReferenceExpander::Gain::table).run(input);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_LE(max_relative_error(got, expected), 1e-12);

  // The comparison means something: quiet stretches come out quieter, loud ones do not.
  double quiet_in = 0, quiet_out = 0;
  for (std::size_t i = 0; i < 4000; ++i) {  // the first gap: noise floor only
    quiet_in += input[i] * input[i];
    quiet_out += got[i] * got[i];
  }
  EXPECT_LT(quiet_out, 0.1 * quiet_in);
}

// Right after a curve setter the blocks compute the curve directly, so the model without
// a table matches. A block is known to have run on the direct path when the rebuild is
// still running after it; otherwise the attempt is repeated with another setting.
TEST(ExpanderChain, MatchesThePerSampleModelOnTheDirectPath)
{
  auto s = busy_settings();
  ExpanderChain chain(kRate, s);
  chain.wait();
  const auto input = test_signal(0.05);
  bool observed = false;
  for (int attempt = 0; attempt < 20 && !observed; ++attempt) {
    chain.prepare(kRate);  // both detectors restart from silence
    s.color += 0.001;
    chain.gain.set_color(s.color);
    std::vector<double> got(input.size());
    chain.process(input.data(), got.data(), static_cast<std::int64_t>(input.size()));
    if (!chain.gain.is_rebuilding()) {
      continue;
    }
    observed = true;
    const auto expected = ReferenceExpander(s, kRate, ReferenceExpander::Gain::direct).run(input);
    EXPECT_LE(max_relative_error(got, expected), 1e-12);
  }
  EXPECT_TRUE(observed) << "every block finished after the rebuild";
}

// The host may slice the signal any way it likes.
TEST(ExpanderChain, BlockSlicingIsBitIdentical)
{
  const auto s = busy_settings();
  const auto input = test_signal(0.4);
  ExpanderChain whole(kRate, s);
  ExpanderChain sliced(kRate, s);
  whole.wait();
  sliced.wait();
  const auto one = run_blocks(whole, input, {static_cast<std::int64_t>(input.size())});
  const auto many = run_blocks(sliced, input, {512, 64, 1000, 3, 7});
  EXPECT_EQ(many, one);
}

TEST(ExpanderChain, InPlaceBuffersGiveTheSameOutput)
{
  const auto s = busy_settings();
  const auto input = test_signal(0.3);
  ExpanderChain separate(kRate, s);
  ExpanderChain in_place(kRate, s);
  separate.wait();
  in_place.wait();
  const auto expected = run_blocks(separate, input, {256});
  std::vector<double> memory = input;
  for (std::size_t at = 0; at < memory.size(); at += 256) {
    const auto n = std::min<std::size_t>(256, memory.size() - at);
    in_place.process(memory.data() + at, memory.data() + at, static_cast<std::int64_t>(n));
  }
  EXPECT_EQ(memory, expected);
}

TEST(ExpanderChain, DryOnlyIsTheInputUnchanged)
{
  auto s = busy_settings();
  s.dry_wet = 0;
  ExpanderChain chain(kRate, s);
  chain.wait();
  const auto input = test_signal(0.3);
  EXPECT_EQ(run_blocks(chain, input, {512}), input);
}

TEST(ExpanderChain, ZeroPowerTimeSquaresWithoutSmoothing)
{
  auto s = busy_settings();
  s.power_ms = 0;
  ExpanderChain chain(kRate, s);
  EXPECT_EQ(chain.power.get_memory(), 0.0);
  chain.wait();
  const auto input = test_signal(0.2);
  const auto expected = ReferenceExpander(s, kRate, ReferenceExpander::Gain::table).run(input);
  EXPECT_LE(max_relative_error(run_blocks(chain, input, {512}), expected), 1e-12);
}

// A reset at the same rate keeps every setting but restarts both detectors: the same
// signal comes out the same again.
TEST(ExpanderChain, ResetRestartsTheDetectors)
{
  const auto s = busy_settings();
  ExpanderChain chain(kRate, s);
  chain.wait();
  const auto input = test_signal(0.2);
  const auto first = run_blocks(chain, input, {512});
  const double memory = chain.power.get_memory();
  chain.prepare(kRate);
  EXPECT_EQ(chain.power.get_memory(), memory);
  EXPECT_EQ(run_blocks(chain, input, {512}), first);
}

TEST(ExpanderChain, EmptyBlockLeavesTheOutputUntouched)
{
  ExpanderChain chain(kRate, busy_settings());
  const std::vector<double> input{0.5, 0.25};
  std::vector<double> out{7, 7};
  chain.process(input.data(), out.data(), 0);
  EXPECT_EQ(out, (std::vector<double>{7, 7}));
}

TEST(ExpanderChain, TimeConstantsFollowTheRate)
{
  ExpanderChain chain(kRate, ExpanderSettings{});
  EXPECT_EQ(chain.power.get_memory(), 0.9977349953069204);
  EXPECT_EQ(chain.attack_release.get_attack(), 0.9977349953069204);
  EXPECT_EQ(chain.attack_release.get_release(), 0.9977349953069204);
  EXPECT_NEAR(ExpanderChain::time_factor(1, kRate), 0.9775794252591526, 1e-16);
  EXPECT_NEAR(ExpanderChain::time_factor(100, kRate), 0.9997732683378947, 1e-16);
  chain.prepare(48000);
  EXPECT_NEAR(chain.power.get_memory(), 0.9979188352992993, 1e-16);
  for (const Vexa::BaseFilter* f :
       std::initializer_list<const Vexa::BaseFilter*>{&chain.in, &chain.power, &chain.attack_release, &chain.gain,
                                                      &chain.apply_gain, &chain.volume, &chain.dry_wet, &chain.out}) {
    EXPECT_EQ(f->input_rate(), 48000);
    EXPECT_EQ(f->output_rate(), 48000);
  }
}

}  // namespace
