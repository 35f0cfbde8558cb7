// The LV2 instance adapter driven directly, without a host library, so that it also runs
// under the sanitizers: rates, features, run lengths and in-place buffers, the freewheel
// port, the side-chain's ports, state without urid:map.

#include "framework/lv2/plugin_instance.h"
#include "framework/module_class.h"
#include "hosting/test_signal.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Vexa::test {
namespace {

using lv2::PluginInstance;

// Checks PluginInstance by rendering a test signal through fresh instances and comparing the
// samples bit for bit with another render or with the input. A Rig builds an instance, ties its
// control ports to the `controls` array and activates it; a test then moves a port by writing into
// that array, and the next run picks the value up. Rig::Render cuts the signal into runs and
// reconnects the audio ports before each one. The rate test builds PluginInstance without a Rig,
// since it expects the constructor to throw.
constexpr double kRate = 48000;

// Picks a class by its configured name; an unknown name throws, so a misspelt one fails the test
// instead of running a different class.
const ModuleClass& Class(const char* name)
{
  for (const ModuleClass& cls : HeadlessModuleClasses()) {
    if (std::strcmp(cls.config->name, name) == 0) {
      return cls;
    }
  }
  throw std::runtime_error(name);
}

// The signal is generated in double and narrowed here, because LV2 audio ports carry 32-bit
// floats.
std::vector<float> Signal(std::size_t frames)
{
  const std::vector<double> s = hosting::make_test_signal(frames, kRate);
  return std::vector<float>(s.begin(), s.end());
}

/// A mono-keyed instance with its controls on their defaults (the fresh values) and
/// Threshold at -30; `aux` > 0 side-chain ports connected to `key`.
struct Rig
{
  // `layout` is read from the built plug-in, so `instance` must stay declared before it: members
  // are initialised in declaration order, whatever the initialiser list says.
  explicit Rig(const char* name = "VexaTintrel", const LV2_Feature* const* features = nullptr)
    : instance(Class(name), kRate, features),
      layout(instance.Plug())
  {
    IPlugVST3& plug = instance.Plug();
    // Sized once, before any address is taken. The ports keep pointers into this vector, so a
    // later resize could leave them dangling.
    controls.resize(layout.nParams + 2);
    for (std::uint32_t i = 0; i < layout.nParams; ++i) {
      controls[i] = static_cast<float>(plug.GetParam(static_cast<std::int32_t>(i))->value);
    }
    controls[3] = -30.0f;
    controls[layout.nParams] = 1.0f;      // enabled
    controls[layout.nParams + 1] = 0.0f;  // not free-wheeling
    // The control ports follow the layout's order: the parameters, then enabled, then freewheel.
    // They are connected before Activate because activation already applies their values, which
    // the state test relies on.
    for (std::uint32_t p = 0; p < layout.nParams + 2; ++p) {
      instance.ConnectPort(layout.FirstParam() + p, &controls[p]);
    }
    instance.Activate();
  }

  // `run` must be above 0 or the loop never advances, and `key` must be at least as long as
  // `input`. The last run takes what is left: 20000 frames in runs of 8193 give 8193, 8193 and
  // 3614.
  std::vector<float> Render(const std::vector<float>& input, std::uint32_t run, bool inPlace = false,
                            const std::vector<float>* key = nullptr)
  {
    // Working on a copy keeps an in-place render from overwriting the caller's input, which tests
    // compare with afterwards.
    std::vector<float> in = input, out(input.size()), k = key != nullptr ? *key : std::vector<float>();
    for (std::size_t at = 0; at < in.size(); at += run) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(run, in.size() - at));
      for (std::uint32_t c = 0; c < layout.nIn; ++c) {
        instance.ConnectPort(c, in.data() + at);
      }
      for (std::uint32_t c = 0; c < layout.nAux; ++c) {
        // A null pointer leaves the side-chain port unconnected. It is set again on each run, so a
        // key from an earlier Render does not linger.
        instance.ConnectPort(layout.FirstAux() + c, key != nullptr ? k.data() + at : nullptr);
      }
      for (std::uint32_t c = 0; c < layout.nOut; ++c) {
        instance.ConnectPort(layout.FirstOutput() + c, (inPlace ? in.data() : out.data()) + at);
      }
      instance.Run(n);
    }
    return inPlace ? in : out;
  }

  PluginInstance instance;
  lv2::PortLayout layout;
  std::vector<float> controls;
};

// Stricter than comparing floats: 0.0 and -0.0 differ here, while NaNs with equal bits match. The
// size check comes first so that memcmp cannot read past the shorter array.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Lv2PluginInstanceTest, RefusesRatesTheFiltersCannotRun)
{
  // NaN compares false with any bound, so a plain range check can let it through; 3e9 exceeds the
  // largest signed 32-bit integer.
  for (double rate : {0.0, 0.5, -48000.0, std::nan(""), 3e9}) {
    EXPECT_THROW(PluginInstance(Class("VexaTintrel"), rate, nullptr), std::invalid_argument) << rate;
  }
}

// One frame per run, runs past the internal largest block, in place: the same samples.
TEST(Lv2PluginInstanceTest, RunLengthsAndInPlaceBuffersGiveTheSameSamples)
{
  const std::vector<float> input = Signal(20000);
  const std::vector<float> reference = Rig().Render(input, 1);
  EXPECT_TRUE(SameBits(Rig().Render(input, 20000), reference));
  EXPECT_TRUE(SameBits(Rig().Render(input, 8193, true), reference));
  Rig zero;
  // No audio port is connected yet at this point, so an empty run must neither touch the buffers
  // nor change the state that the following render starts from.
  zero.instance.Run(0);
  EXPECT_TRUE(SameBits(zero.Render(input, 777), reference));
}

TEST(Lv2PluginInstanceTest, FreewheelingIsTheOfflineProcessMode)
{
  Rig rig;
  std::vector<float> input = Signal(64);
  rig.controls[rig.layout.nParams + 1] = 1.0f;
  rig.Render(input, 64);
  EXPECT_EQ(rig.instance.Plug().GetProcessMode(), ProcessMode::Offline);
  // Switching back matters as much as switching on: the port is read again on later runs, without
  // a reconnect or a new activation.
  rig.controls[rig.layout.nParams + 1] = 0.0f;
  rig.Render(input, 64);
  EXPECT_EQ(rig.instance.Plug().GetProcessMode(), ProcessMode::Realtime);
}

TEST(Lv2PluginInstanceTest, EnabledOffCopiesTheInput)
{
  Rig rig;
  // The instance was activated with enabled at 1, so the bypass has to hold from the first sample,
  // with no fade from the processed signal.
  rig.controls[rig.layout.nParams] = 0.0f;
  const std::vector<float> input = Signal(1000);
  EXPECT_TRUE(SameBits(rig.Render(input, 100), input));
}

// The side-chain class keys from its main input while its side-chain port is not
// connected (the mono class's samples), from the side-chain once it is.
TEST(Lv2PluginInstanceTest, TheSideChainKeysOnlyWhileConnected)
{
  const std::vector<float> input = Signal(8000);
  const std::vector<float> mono = Rig().Render(input, 512);
  Rig sidechain("VexaTintrel Sidechain");
  ASSERT_EQ(sidechain.layout.nAux, 1u);
  EXPECT_TRUE(SameBits(sidechain.Render(input, 512), mono));
  const std::vector<float> silence(input.size(), 0.0f);
  Rig keyed("VexaTintrel Sidechain");
  const std::vector<float> out = keyed.Render(input, 512, false, &silence);
  EXPECT_FALSE(SameBits(out, mono));
  EXPECT_LT(std::fabs(out[7000]), std::fabs(input[7000]) + 1e-9f);  // keyed from silence: turned down
}

TEST(Lv2PluginInstanceTest, StateNeedsUridMap)
{
  Rig rig;
  // The null callbacks are never reached: the missing feature is reported first.
  EXPECT_EQ(rig.instance.SaveState(nullptr, nullptr), LV2_STATE_ERR_NO_FEATURE);
  EXPECT_EQ(rig.instance.RestoreState(nullptr, nullptr), LV2_STATE_ERR_NO_FEATURE);

  std::map<std::string, LV2_URID> ids;
  LV2_URID_Map map{&ids, [](LV2_URID_Map_Handle h, const char* uri) {
                     auto& m = *static_cast<std::map<std::string, LV2_URID>*>(h);
                     // The size is taken before the insertion, so ids start at 1, as 0 is not a
                     // valid URID. A repeated URI keeps its first id because emplace does not
                     // overwrite.
                     return m.emplace(uri, static_cast<LV2_URID>(m.size() + 1)).first->second;
                   }};
  const LV2_Feature mapFeature{LV2_URID__map, &map};
  const LV2_Feature* features[] = {&mapFeature, nullptr};
  Rig withMap("VexaTintrel", features);
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(withMap.instance.SaveState(
                [](LV2_State_Handle h, std::uint32_t, const void* v, std::size_t n, std::uint32_t, std::uint32_t) {
                  auto* b = static_cast<std::vector<std::uint8_t>*>(h);
                  b->assign(static_cast<const std::uint8_t*>(v), static_cast<const std::uint8_t*>(v) + n);
                  return LV2_STATE_SUCCESS;
                },
                &bytes),
            LV2_STATE_SUCCESS);
  // 11 parameters as 8-byte doubles plus a 4-byte bypass flag: 11 * 8 + 4 = 92.
  ASSERT_EQ(bytes.size(), 92u);
  double threshold = 0;
  // Threshold is parameter 3, so its double starts at byte 24. It is copied out because a byte
  // buffer promises no alignment for a double; -30 is exact in float, so the equality below needs
  // no tolerance.
  std::memcpy(&threshold, bytes.data() + 3 * 8, 8);
  EXPECT_EQ(threshold, -30.0);  // the port as activation applied it
}

}  // namespace
}  // namespace Vexa::test
