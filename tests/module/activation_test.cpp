// Renders repeat whatever the process mode: activation waits for a gain table still being
// rebuilt, so the first block after it reads a finished table, also when the host sets up
// real-time processing and renders as fast as it can. Each case renders through fresh
// instances, many times, and compares every render with an offline render from frame 0.

#include "bundle_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>

namespace Vexa::test {
namespace {

using hosting::Precision;

constexpr double kRate = 48000;
constexpr std::int32_t kBlock = 512;
constexpr int kRuns = 20;

// Sets a parameter from its text, as a user types it, and sends it with a 0-frame block.
void SetByText(hosting::Plugin& plugin, const char* title, const char* text)
{
  const auto p = plugin.find_parameter(title);
  ASSERT_TRUE(p) << title;
  const auto v = plugin.value_from_text(p->id, text);
  ASSERT_TRUE(v) << title << " " << text;
  plugin.set_parameter(p->id, *v);
  plugin.process_block(0);
}

// A saved state whose curve differs from preset 0's in every curve setting.
const std::vector<std::uint8_t>& OtherCurveState()
{
  static const std::vector<std::uint8_t> state = [] {
    auto plugin = NewInstance();
    plugin->setup(kRate, kBlock, Precision::Float64);
    SetByText(*plugin, "Threshold", "-25");
    SetByText(*plugin, "Slope", "4");
    SetByText(*plugin, "Color", "0.3");
    SetByText(*plugin, "Max reduction", "-50");
    return plugin->component_state();
  }();
  return state;
}

// Where the state comes from and how processing starts.
enum class Start {
  Fresh,              // preset 0 as initialize recalls it; setupProcessing + setActive
  StateBeforeSetup,   // a state load, then setupProcessing + setActive
  StateWhileInactive  // set up, switched off, a state load, then setActive alone
};

void PrintTo(Start s, std::ostream* os)
{
  *os << (s == Start::Fresh ? "Fresh" : s == Start::StateBeforeSetup ? "StateBeforeSetup" : "StateWhileInactive");
}

hosting::ProcessConfig Config(vst3::int32 mode)
{
  hosting::ProcessConfig config;
  config.sample_rate = kRate;
  config.max_block = kBlock;
  config.precision = Precision::Float64;
  config.process_mode = mode;
  return config;
}

// A fresh instance started as `start` says in `mode`, rendering `input` from frame 0
// right after activation.
std::vector<double> RenderFromActivation(Start start, vst3::int32 mode, const std::vector<double>& input)
{
  auto plugin = NewInstance();
  switch (start) {
    case Start::Fresh: plugin->setup(Config(mode)); break;
    case Start::StateBeforeSetup:
      plugin->set_component_state(OtherCurveState());
      plugin->setup(Config(mode));
      break;
    case Start::StateWhileInactive:
      plugin->setup(Config(mode));
      plugin->stop();
      plugin->set_component_state(OtherCurveState());
      plugin->resume();
      break;
  }
  return Render(*plugin, input, kBlock);
}

// A start and the process mode of the renders compared with the offline one: real time
// (a host rendering as fast as it can in real-time mode) and prefetch.
struct ActivationCase
{
  Start start;
  vst3::int32 mode;
};

void PrintTo(const ActivationCase& c, std::ostream* os)
{
  PrintTo(c.start, os);
  *os << (c.mode == vst3::kPrefetch ? "_Prefetch" : "_Realtime");
}

class ActivationRender : public ::testing::TestWithParam<ActivationCase>
{};

TEST_P(ActivationRender, RenderFromActivationEqualsTheOfflineRenderEveryTime)
{
  const auto [start, mode] = GetParam();
  const auto input = hosting::make_test_signal(static_cast<std::size_t>(kRate / 2), kRate);
  const auto offline = RenderFromActivation(start, vst3::kOffline, input);
  ASSERT_NE(offline, input);  // the expander did work
  for (int run = 0; run < kRuns; ++run) {
    const auto render = RenderFromActivation(start, mode, input);
    ASSERT_EQ(render, offline) << "run " << run;  // bit for bit
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, ActivationRender,
                         ::testing::Values(ActivationCase{Start::Fresh, vst3::kRealtime},
                                           ActivationCase{Start::StateBeforeSetup, vst3::kRealtime},
                                           ActivationCase{Start::StateWhileInactive, vst3::kRealtime},
                                           ActivationCase{Start::Fresh, vst3::kPrefetch},
                                           ActivationCase{Start::StateWhileInactive, vst3::kPrefetch}),
                         [](const ::testing::TestParamInfo<ActivationCase>& info) {
                           std::ostringstream name;
                           PrintTo(info.param, &name);
                           return name.str();
                         });

// Flat automation in real time: every block carries Slope's unchanged value, as a host
// sends an automated parameter. No block leaves the table: the render is the offline one.
TEST(ActivationRender, FlatAutomationInRealTimeKeepsTheTable)
{
  const auto input = hosting::make_test_signal(static_cast<std::size_t>(kRate / 2), kRate);
  const auto offline = RenderFromActivation(Start::Fresh, vst3::kOffline, input);
  auto plugin = NewInstance();
  plugin->setup(Config(vst3::kRealtime));
  const auto slope = plugin->find_parameter("Slope");
  ASSERT_TRUE(slope);
  const double value = plugin->normalized(slope->id);
  std::vector<double> in = input, out(input.size());
  for (std::size_t at = 0; at < in.size(); at += kBlock) {
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(kBlock, in.size() - at));
    plugin->queue_change(slope->id, value);
    plugin->process(in.data() + at, out.data() + at, n);
  }
  EXPECT_EQ(out, offline);
}

// The loaded state really changes the curve, so the state cases test more than preset 0.
TEST(ActivationRender, OtherCurveStateRendersDifferentlyFromPresetZero)
{
  const auto input = hosting::make_test_signal(static_cast<std::size_t>(kRate / 2), kRate);
  EXPECT_NE(RenderFromActivation(Start::Fresh, vst3::kOffline, input),
            RenderFromActivation(Start::StateBeforeSetup, vst3::kOffline, input));
}

}  // namespace
}  // namespace Vexa::test
