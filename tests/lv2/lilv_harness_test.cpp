// The bundle in a host of our own on lilv, for what no Debian tool does headless: the
// state round trip, presets, run lengths and in-place buffers against the VST3 module's
// 32-bit render, and the rules an LV2 linter checks in the description.

#include "hosting/module.h"
#include "hosting/plugin.h"
#include "hosting/test_signal.h"
#include "tests/lv2/lv2_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace Vexa::test {
namespace {

constexpr double kRate = 48000;

std::vector<float> Signal()
{
  const std::vector<double> s = hosting::make_test_signal(24000, kRate);
  return std::vector<float>(s.begin(), s.end());
}

// The VST3 module's 32-bit render of `input` at Threshold -30, blocks of 512.
std::vector<float> Vst3Render(const std::vector<float>& input)
{
  static std::shared_ptr<hosting::Module> module = hosting::Module::load(VEXA_BUNDLE_PATH);
  hosting::Plugin plugin(module);
  plugin.setup(kRate, 512, hosting::Precision::Float32);
  plugin.set_parameter(3, plugin.to_normalized(3, -30.0));
  std::vector<float> out(input.size());
  for (std::size_t at = 0; at < input.size(); at += 512) {
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(512, input.size() - at));
    plugin.process(input.data() + at, out.data() + at, n);
  }
  return out;
}

// Bit for bit, NaN included.
void ExpectSameFloats(const std::vector<float>& a, const std::vector<float>& b)
{
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(float)), 0) << "frame " << i << ": " << a[i] << " vs " << b[i];
  }
}

struct RunCase
{
  std::uint32_t block;
  bool inPlace;
  bool noFeatures;
  std::int32_t announcedMax;  // 0: none
};

class LilvRenderTest : public ::testing::TestWithParam<RunCase>
{};

// Whatever the run lengths, the buffers and the features, the render is the VST3 one.
TEST_P(LilvRenderTest, EqualsTheVst3Render)
{
  const RunCase c = GetParam();
  const std::vector<float> input = Signal();
  Instance lv2(kRate, c.noFeatures, c.announcedMax);
  lv2.Set("threshold", -30.0f);
  lv2.Activate();
  ExpectSameFloats(lv2.Render(input, c.block, c.inPlace), Vst3Render(input));
}

INSTANTIATE_TEST_SUITE_P(RunLengths, LilvRenderTest,
                         ::testing::Values(RunCase{1, false, true, 0}, RunCase{2, false, false, 0},
                                           RunCase{3, true, false, 0}, RunCase{64, false, false, 64},
                                           RunCase{441, true, true, 0}, RunCase{512, false, false, 512},
                                           RunCase{4096, true, false, 0}, RunCase{8192, false, false, 0},
                                           // Longer than announced, or than the internal
                                           // maximum: runs in chunks.
                                           RunCase{8192, true, false, 100}, RunCase{24000, false, true, 0}),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                           const RunCase& c = info.param;
                           return "Runs" + std::to_string(c.block) + (c.inPlace ? "InPlace" : "") +
                                  (c.noFeatures ? "NoFeatures" : "") +
                                  (c.announcedMax > 0 ? "Max" + std::to_string(c.announcedMax) : "");
                         });

// run(0) and unconnected audio ports are fine: nothing is written, nothing breaks.
TEST(LilvInstanceTest, RunsZeroFramesAndUnconnectedAudio)
{
  Instance lv2(kRate);
  lv2.Activate();
  lilv_instance_run(lv2.instance, 0);
  lilv_instance_connect_port(lv2.instance, Instance::kIn, nullptr);
  lilv_instance_connect_port(lv2.instance, Instance::kOut, nullptr);
  lilv_instance_run(lv2.instance, 100);
  std::vector<float> input = Signal();
  input.resize(1000);
  EXPECT_EQ(lv2.Render(input, 100).size(), 1000u);
}

// A fresh instance saves preset 0 as recalled (exact doubles, Softness clamped to 0) and
// bypass 0; save, restore into another instance and save again give the same bytes.
TEST(LilvStateTest, SaveRestoreSaveRoundTrip)
{
  Instance a(kRate);
  const SavedState fresh = a.Save();
  ASSERT_EQ(fresh.bytes.size(), 92u);
  EXPECT_EQ(fresh.type, a.Map(LV2_ATOM__Chunk));
  EXPECT_THAT(Values(fresh), ::testing::ElementsAre(10, 10, 10, 0, 2, 0, 0, 0.01, -60, 0, 1));

  a.Set("threshold", -31.5f);
  a.Set("quality", 0.05f);
  a.controls[Instance::kEnabled] = 0;  // bypassed
  a.Activate();
  a.Render(Signal(), 512);
  const SavedState first = a.Save();
  EXPECT_DOUBLE_EQ(Values(first)[3], -31.5);
  EXPECT_EQ(Values(first)[7], static_cast<double>(0.05f));  // without state, ports are the values
  EXPECT_EQ(first.bytes[88], 1);

  Instance b(kRate);
  ASSERT_EQ(b.Restore(first), LV2_STATE_SUCCESS);
  EXPECT_EQ(b.Save().bytes, first.bytes);
}

// A state whose doubles are no floats: restored, then the host writes the ports' floats
// (lilv's order), or the ports first and the restore after; either way the doubles stay.
TEST(LilvStateTest, ReplayedPortFloatsKeepTheRestoredDoubles)
{
  Instance source(kRate);
  SavedState exact = source.Save();
  const double threshold = -30.123456789, quality = 0.0123456789;
  std::memcpy(exact.bytes.data() + 3 * 8, &threshold, 8);
  std::memcpy(exact.bytes.data() + 7 * 8, &quality, 8);

  for (bool restoreFirst : {true, false}) {
    SCOPED_TRACE(restoreFirst ? "restore, then ports" : "ports, then restore");
    Instance lv2(kRate);
    lv2.Activate();
    const auto replay = [&] {
      lv2.Set("threshold", static_cast<float>(threshold));
      lv2.Set("quality", static_cast<float>(quality));
      lv2.Render(Signal(), 256);
    };
    if (restoreFirst) {
      ASSERT_EQ(lv2.Restore(exact), LV2_STATE_SUCCESS);
      replay();
    } else {
      replay();
      ASSERT_EQ(lv2.Restore(exact), LV2_STATE_SUCCESS);
      lv2.Render(Signal(), 256);
    }
    EXPECT_EQ(lv2.Save().bytes, exact.bytes);
    // A port moved afterwards still reaches its parameter.
    lv2.Set("threshold", -20.0f);
    lv2.Render(Signal(), 256);
    EXPECT_EQ(Values(lv2.Save())[3], -20.0);
  }
}

// Missing or wrong-typed state changes nothing and says so.
TEST(LilvStateTest, RestoreRefusesMissingAndWrongTypedState)
{
  Instance lv2(kRate);
  const SavedState before = lv2.Save();
  SavedState wrongType = before;
  wrongType.type = lv2.Map(LV2_ATOM__Float);
  std::memset(wrongType.bytes.data(), 0x7f, 8);
  EXPECT_EQ(lv2.Restore(wrongType), LV2_STATE_ERR_BAD_TYPE);
  SavedState otherKey = wrongType;
  otherKey.type = before.type;
  otherKey.key = lv2.Map("urn:other");
  EXPECT_EQ(lv2.Restore(otherKey), LV2_STATE_ERR_NO_PROPERTY);
  EXPECT_EQ(lv2.Save().bytes, before.bytes);
}

// Each preset applied through lilv (its state, then its port values) leaves exactly the
// values a recall of the factory preset gives.
TEST(LilvPresetTest, PresetsApplyTheirValues)
{
  World& w = World::Get();
  LilvNode* presetClass = w.Uri("http://lv2plug.in/ns/ext/presets#Preset");
  LilvNodes* presets = lilv_plugin_get_related(w.plugin, presetClass);
  ASSERT_EQ(lilv_nodes_size(presets), 2u);
  const std::map<std::string, double> dryWet = {{"Serial Expansion", 1.0}, {"Parallel Expansion", 0.5}};
  LILV_FOREACH(nodes, it, presets)
  {
    const LilvNode* preset = lilv_nodes_get(presets, it);
    lilv_world_load_resource(w.world, preset);
    Instance lv2(kRate);
    lv2.Set("dry_wet", 0.25f);
    lv2.Set("quality", 0.2f);
    lv2.Activate();
    lv2.Render(Signal(), 128);
    LilvState* state = lilv_state_new_from_world(w.world, &lv2.urids.map, preset);
    ASSERT_NE(state, nullptr);
    const std::string label = lilv_state_get_label(state);
    ASSERT_TRUE(dryWet.count(label)) << label;
    lilv_state_restore(
        state, lv2.instance,
        [](const char* symbol, void* user, const void* value, std::uint32_t size, std::uint32_t) {
          auto* i = static_cast<Instance*>(user);
          if (size == sizeof(float)) {
            std::memcpy(&i->controls[Instance::PortOf(symbol)], value, sizeof(float));
          }
        },
        &lv2, 0, nullptr);
    lv2.Render(Signal(), 128);
    EXPECT_THAT(Values(lv2.Save()), ::testing::ElementsAre(10, 10, 10, 0, 2, 0, 0, 0.01, -60, 0, dryWet.at(label)))
        << label;
    lilv_state_free(state);
  }
  lilv_nodes_free(presets);
  lilv_node_free(presetClass);
}

// lilv's own state: made from the instance, restored into a fresh one and made again,
// equal; through a file as well.
TEST(LilvStateTest, LilvStateRoundTrip)
{
  World& w = World::Get();
  Instance a(kRate);
  a.Set("slope", 4.0f);
  a.Activate();
  a.Render(Signal(), 512);
  const auto getValue = [](const char* symbol, void* user, std::uint32_t* size, std::uint32_t* type) -> const void* {
    auto* i = static_cast<Instance*>(user);
    *size = sizeof(float);
    *type = i->Map(LV2_ATOM__Float);
    return &i->controls[Instance::PortOf(symbol)];
  };
  LilvState* s1 = lilv_state_new_from_instance(w.plugin, a.instance, &a.urids.map, nullptr, nullptr, nullptr, nullptr,
                                               getValue, &a, 0, nullptr);
  ASSERT_NE(s1, nullptr);
  Instance b(kRate);
  lilv_state_restore(s1, b.instance, nullptr, nullptr, 0, nullptr);
  LilvState* s2 = lilv_state_new_from_instance(w.plugin, b.instance, &b.urids.map, nullptr, nullptr, nullptr, nullptr,
                                               getValue, &b, 0, nullptr);
  EXPECT_EQ(b.Save().bytes, a.Save().bytes);
  EXPECT_EQ(Values(b.Save())[4], 4.0);
  char* text = lilv_state_to_string(w.world, &a.urids.map, &a.urids.unmap, s1, "urn:vexa:state", nullptr);
  ASSERT_NE(text, nullptr);
  LilvState* s3 = lilv_state_new_from_string(w.world, &a.urids.map, text);
  ASSERT_NE(s3, nullptr);
  EXPECT_TRUE(lilv_state_equals(s1, s3));
  lilv_free(text);
  lilv_state_free(s1);
  lilv_state_free(s2);
  lilv_state_free(s3);
}

// The two formats keep one state: the same settings save the same bytes, and a state with
// values out of range (Power 150, Threshold -100) loads clamped alike in both.
TEST(LilvStateTest, SameStateAsTheVst3Module)
{
  static std::shared_ptr<hosting::Module> module = hosting::Module::load(VEXA_BUNDLE_PATH);
  hosting::Plugin vst3(module);
  vst3.setup(kRate, 512, hosting::Precision::Float32);
  vst3.set_parameter(3, vst3.to_normalized(3, -30.0));
  std::vector<float> in(512), out(512);
  vst3.process(in.data(), out.data(), 512);
  Instance lv2(kRate);
  lv2.Set("threshold", -30.0f);
  lv2.Activate();
  lv2.Render(in, 512);
  SavedState saved = lv2.Save();
  EXPECT_EQ(saved.bytes, vst3.controller_state());

  const double power = 150, threshold = -100;
  std::memcpy(saved.bytes.data(), &power, 8);
  std::memcpy(saved.bytes.data() + 3 * 8, &threshold, 8);
  vst3.set_controller_state(saved.bytes);
  Instance other(kRate);
  ASSERT_EQ(other.Restore(saved), LV2_STATE_SUCCESS);
  const SavedState loaded = other.Save();
  EXPECT_EQ(Values(loaded)[0], 100.0);
  EXPECT_EQ(Values(loaded)[3], -40.0);
  EXPECT_EQ(loaded.bytes, vst3.controller_state());
}

// What an LV2 linter checks in the description.
TEST(LilvDescriptionTest, KeepsTheLinterRules)
{
  World& w = World::Get();
  const LilvPlugin* p = w.plugin;
  const auto value = [&](const char* predicate) {
    LilvNode* pred = w.Uri(predicate);
    LilvNodes* values = lilv_plugin_get_value(p, pred);
    lilv_node_free(pred);
    const bool has = values != nullptr && lilv_nodes_size(values) > 0;
    lilv_nodes_free(values);
    return has;
  };
  EXPECT_TRUE(value(LV2_CORE__minorVersion));
  EXPECT_TRUE(value(LV2_CORE__microVersion));
  EXPECT_TRUE(value("http://usefulinc.com/ns/doap#name"));
  EXPECT_TRUE(value("http://usefulinc.com/ns/doap#license"));
  EXPECT_TRUE(value("http://usefulinc.com/ns/doap#maintainer"));
  LilvNodes* required = lilv_plugin_get_required_features(p);
  EXPECT_EQ(lilv_nodes_size(required), 0u);
  lilv_nodes_free(required);
  LilvNode* hardRt = w.Uri(LV2_CORE__hardRTCapable);
  EXPECT_TRUE(lilv_plugin_has_feature(p, hardRt));
  lilv_node_free(hardRt);
  EXPECT_EQ(lilv_plugin_get_latency_port_index(p), std::numeric_limits<std::uint32_t>::max());

  LilvNode* control = w.Uri(LV2_CORE__ControlPort);
  LilvNode* unit = w.Uri("http://lv2plug.in/ns/extensions/units#unit");
  for (std::uint32_t i = 0; i < lilv_plugin_get_num_ports(p); ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
    if (!lilv_port_is_a(p, port, control)) {
      continue;
    }
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(p, port, &def, &min, &max);
    const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(p, port));
    ASSERT_TRUE(def && min && max) << symbol;
    const float d = lilv_node_as_float(def), lo = lilv_node_as_float(min), hi = lilv_node_as_float(max);
    EXPECT_TRUE(lo <= d && d <= hi) << symbol;
    // Each number is written as the float it is, so a host reading a double gets it too.
    for (const LilvNode* n : {def, min, max}) {
      EXPECT_EQ(std::stod(lilv_node_as_string(n)), static_cast<double>(lilv_node_as_float(n))) << symbol;
    }
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
    LilvNodes* units = lilv_port_get_value(p, port, unit);
    const bool timeOrLevel = symbol == "power" || symbol == "attack" || symbol == "release" || symbol == "threshold" ||
                             symbol == "max_reduction" || symbol == "makeup_gain";
    EXPECT_EQ(units != nullptr && lilv_nodes_size(units) == 1, timeOrLevel) << symbol;
    lilv_nodes_free(units);
  }
  lilv_node_free(unit);
  lilv_node_free(control);

  // The fresh instance's values are the defaults.
  Instance fresh(kRate);
  const std::vector<double> values = Values(fresh.Save());
  for (std::uint32_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(fresh.controls[Instance::kFirstParam + i], static_cast<float>(values[i])) << i;
  }
  EXPECT_EQ(fresh.controls[Instance::kEnabled], 1.0f);
  EXPECT_EQ(fresh.controls[Instance::kFreewheel], 0.0f);
}

}  // namespace
}  // namespace Vexa::test
