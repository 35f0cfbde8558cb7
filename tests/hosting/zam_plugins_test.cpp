// Our host against Debian's zam-plugins VST3 bundles (third-party binaries, so these
// run only in the plain build). ZamGate is the interesting one: a separate controller
// class and an auxiliary side-chain input bus.

#include "hosting/module.h"
#include "hosting/plugin.h"
#include "hosting/test_signal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace vst3 = Vexa::vst3;
using namespace Vexa::hosting;

namespace {

const std::filesystem::path kVst3Dir = "/usr/lib/vst3";
const std::filesystem::path kZamGate = kVst3Dir / "ZamGate.vst3";

std::vector<std::string> installed_zam_bundles()
{
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(kVst3Dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Zam", 0) == 0 && entry.path().extension() == ".vst3") {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

#define REQUIRE_ZAMGATE()                                                  \
  do {                                                                     \
    if (!std::filesystem::exists(kZamGate))                                \
      GTEST_SKIP() << "zam-plugins is not installed (" << kZamGate << ")"; \
  } while (0)

constexpr vst3::ParamID kThreshold = 5;  // ZamGate's "Threshold", dB

// Runs `signal` through `plugin` in blocks of `block`, using the double or float helper.
template <typename Sample>
std::vector<double> run(Plugin& plugin, const std::vector<double>& signal, int block)
{
  std::vector<double> out(signal.size());
  std::vector<Sample> in_block(static_cast<std::size_t>(block)), out_block(in_block.size());
  for (std::size_t at = 0; at < signal.size(); at += static_cast<std::size_t>(block)) {
    const auto n = static_cast<vst3::int32>(std::min<std::size_t>(static_cast<std::size_t>(block), signal.size() - at));
    for (vst3::int32 i = 0; i < n; ++i) {
      in_block[static_cast<std::size_t>(i)] = static_cast<Sample>(signal[at + static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(plugin.process(in_block.data(), out_block.data(), n), vst3::kResultOk);
    for (vst3::int32 i = 0; i < n; ++i) {
      out[at + static_cast<std::size_t>(i)] = static_cast<double>(out_block[static_cast<std::size_t>(i)]);
    }
  }
  return out;
}

}  // namespace

class ZamBundle : public testing::TestWithParam<std::string>
{};

TEST_P(ZamBundle, LoadsListsParametersAndProcessesABlock)
{
  auto module = Module::load(kVst3Dir / GetParam());
  const ClassInfo& cls = module->audio_class();
  EXPECT_EQ(cls.cardinality, vst3::PClassInfo::kManyInstances);
  EXPECT_THAT(cls.sub_categories, testing::HasSubstr("Fx"));

  Plugin plugin(module);
  const auto params = plugin.parameters();
  ASSERT_FALSE(params.empty());
  for (const auto& p : params) {
    EXPECT_FALSE(p.title.empty()) << "parameter " << p.id;
    EXPECT_NO_THROW(plugin.value_text(p.id, plugin.normalized(p.id))) << p.title;
  }

  plugin.setup(44100, 512, Precision::Float32);
  const auto signal = make_test_signal(512, 44100);
  std::vector<double> out(512, std::nan(""));
  ASSERT_EQ(plugin.process(signal.data(), out.data(), 512), vst3::kResultOk);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double x) { return std::isfinite(x); }));
}

INSTANTIATE_TEST_SUITE_P(Installed, ZamBundle, testing::ValuesIn(installed_zam_bundles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(0, info.param.size() - 5);  // drop ".vst3"
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ZamBundle);

TEST(ZamGate, HasASeparateConnectedControllerAndASideChainBus)
{
  REQUIRE_ZAMGATE();
  auto module = Module::load(kZamGate);
  EXPECT_NE(module->factory3(), nullptr);
  ASSERT_EQ(module->classes().size(), 2u);
  Plugin plugin(module);
  ASSERT_NE(plugin.controller(), nullptr);
  EXPECT_FALSE(plugin.single_component());
  const CreationResults& r = plugin.creation_results();
  EXPECT_EQ(r.controller_initialize, vst3::kResultOk);
  EXPECT_EQ(r.connect_component, vst3::kResultOk);
  EXPECT_EQ(r.connect_controller, vst3::kResultOk);
  EXPECT_EQ(r.set_component_handler, vst3::kResultOk);

  const auto ins = plugin.buses(vst3::kAudio, vst3::kInput);
  ASSERT_EQ(ins.size(), 2u);
  EXPECT_EQ(ins[0].bus_type, vst3::kMain);
  EXPECT_EQ(ins[1].bus_type, vst3::kAux);
  EXPECT_EQ(ins[1].channels, 1);
  ASSERT_EQ(plugin.buses(vst3::kAudio, vst3::kOutput).size(), 1u);

  // Buffers exist for every bus, the side-chain included.
  plugin.setup(48000, 256, Precision::Float32);
  EXPECT_EQ(plugin.input_bus_count(), 2);
  EXPECT_EQ(plugin.input_channels(1), 1);
  EXPECT_EQ(plugin.main_input_bus(), 0);
  vst3::ProcessData& d = plugin.prepare(256);
  ASSERT_EQ(d.numInputs, 2);
  ASSERT_NE(d.inputs[1].channelBuffers32, nullptr);
  EXPECT_NE(d.inputs[1].channelBuffers32[0], nullptr);
  EXPECT_EQ(d.inputs[1].channelBuffers32[0][255], 0.0f);
}

TEST(ZamGate, ParameterValuesConvertBetweenPlainNormalisedAndText)
{
  REQUIRE_ZAMGATE();
  Plugin plugin(Module::load(kZamGate));
  const auto threshold = plugin.find_parameter("Threshold");
  ASSERT_TRUE(threshold);
  EXPECT_EQ(threshold->id, kThreshold);
  EXPECT_EQ(threshold->units, "dB");
  EXPECT_NE(threshold->flags & vst3::ParameterInfo::kCanAutomate, 0);
  EXPECT_DOUBLE_EQ(plugin.to_plain(kThreshold, 0.0), -60.0);
  EXPECT_DOUBLE_EQ(plugin.to_normalized(kThreshold, plugin.to_plain(kThreshold, 0.25)), 0.25);
  ASSERT_EQ(plugin.set_normalized(kThreshold, 0.5), vst3::kResultOk);
  EXPECT_DOUBLE_EQ(plugin.normalized(kThreshold), 0.5);
  const std::string text = plugin.value_text(kThreshold, 0.5);
  EXPECT_DOUBLE_EQ(std::stod(text), plugin.to_plain(kThreshold, 0.5));
  const auto back = plugin.value_from_text(kThreshold, text);
  ASSERT_TRUE(back);
  EXPECT_NEAR(*back, 0.5, 1e-6);
}

// The DAW path: the double helper (converted) and the float helper (direct) both drive
// ZamGate's 32-bit processing; raising the threshold from -60 dB to the top of its range
// gates the quieter parts of the test signal, which then come out much lower.
template <typename Sample>
void expect_threshold_changes_output()
{
  const double rate = 44100;
  const auto signal = make_test_signal(static_cast<std::size_t>(rate), rate);  // -6/-20/-40/-60 dBFS steps
  auto module = Module::load(kZamGate);

  Plugin reference(module);
  reference.setup(rate, 512, Precision::Float32);
  const auto open = run<Sample>(reference, signal, 512);

  Plugin gated(module);
  gated.setup(rate, 512, Precision::Float32);
  gated.set_parameter(kThreshold, 1.0);  // queued for the first block and set on the controller
  EXPECT_DOUBLE_EQ(gated.normalized(kThreshold), 1.0);
  const auto closed = run<Sample>(gated, signal, 512);

  // Compare the -40 dBFS segment (0.50 s to 0.75 s), leaving the attack/release edges out.
  const std::size_t from = static_cast<std::size_t>(0.55 * rate), to = static_cast<std::size_t>(0.75 * rate);
  const double rms_open = rms(open.data() + from, to - from);
  const double rms_closed = rms(closed.data() + from, to - from);
  const double rms_in = rms(signal.data() + from, to - from);
  EXPECT_NEAR(rms_open, rms_in, 0.1 * rms_in) << "at -60 dB the gate stays open";
  EXPECT_LT(rms_closed, 0.1 * rms_open) << "a high threshold closes the gate on -40 dBFS";
  // The same plug-in and input without a change give the same output: the change did it.
  Plugin again(module);
  again.setup(rate, 512, Precision::Float32);
  EXPECT_EQ(run<Sample>(again, signal, 512), open);
}

TEST(ZamGate, ThresholdChangesTheOutputThroughTheDoubleHelper)
{
  REQUIRE_ZAMGATE();
  expect_threshold_changes_output<double>();
}

TEST(ZamGate, ThresholdChangesTheOutputThroughTheFloatHelper)
{
  REQUIRE_ZAMGATE();
  expect_threshold_changes_output<float>();
}

TEST(ZamGate, SixtyFourBitProcessingIsRefusedWithAClearError)
{
  REQUIRE_ZAMGATE();
  Plugin plugin(Module::load(kZamGate));
  EXPECT_NE(plugin.processor()->canProcessSampleSize(vst3::kSample64), vst3::kResultTrue);
  EXPECT_EQ(plugin.processor()->canProcessSampleSize(vst3::kSample32), vst3::kResultTrue);
  EXPECT_THAT([&] { plugin.setup(44100, 512, Precision::Float64); },
              testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("cannot process 64-bit samples")));
  EXPECT_FALSE(plugin.running());
}

TEST(ZamGate, StateRoundTripRestoresTheParameters)
{
  REQUIRE_ZAMGATE();
  auto module = Module::load(kZamGate);
  ProjectState saved;
  {
    Plugin source(module);
    source.setup(44100, 512, Precision::Float32);
    source.set_parameter(kThreshold, 0.75);
    const auto signal = make_test_signal(512, 44100);
    std::vector<double> out(512);
    ASSERT_EQ(source.process(signal.data(), out.data(), 512), vst3::kResultOk);  // the processor takes it
    saved = source.save_project();
    ASSERT_FALSE(saved.component.empty());
    EXPECT_TRUE(saved.controller.empty());  // ZamGate's controller keeps no state of its own
  }
  Plugin restored(module);
  EXPECT_NE(restored.normalized(kThreshold), 0.75);
  restored.load_project(saved);
  EXPECT_NEAR(restored.normalized(kThreshold), 0.75, 1e-6);
  // Saving again gives the same bytes back.
  EXPECT_EQ(restored.save_project().component, saved.component);
}

TEST(ZamGate, WrongIdsAndAZeroFrameCallAreHandled)
{
  REQUIRE_ZAMGATE();
  auto module = Module::load(kZamGate);
  // (These plug-ins leave *obj untouched on failure, so start from null.)
  void* obj = nullptr;
  const vst3::TUID unknown = vst3::make_tuid(1, 2, 3, 4);
  EXPECT_NE(module->factory()->createInstance(unknown, vst3::IComponent::iid, &obj), vst3::kResultOk);
  EXPECT_EQ(obj, nullptr);
  const auto& cls = module->audio_class();
  EXPECT_NE(module->factory()->createInstance(cls.cid, vst3::IPlugFrame::iid, &obj), vst3::kResultOk);
  EXPECT_EQ(obj, nullptr);

  Plugin plugin(module);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(plugin.component()->queryInterface(vst3::IPlugFrame::iid, &none), vst3::kNoInterface);
  EXPECT_EQ(none, nullptr);

  // A parameter flush: no frames; the change still reaches the processor.
  plugin.setup(44100, 512, Precision::Float32);
  plugin.queue_change(kThreshold, 1.0);
  EXPECT_EQ(plugin.process_block(0), vst3::kResultOk);
  EXPECT_EQ(plugin.input_changes().getParameterCount(), 0);  // cleared after the call
  EXPECT_THROW(plugin.process_block(513), std::invalid_argument);
}
