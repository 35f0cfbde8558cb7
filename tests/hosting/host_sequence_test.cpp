// Our host's side of the contract, checked against FakeGain (tests/hosting/fake_module),
// which reports every call it receives: the DAW call order from load to unload, both
// sample sizes through both helpers, parameter points at their sample offsets, the
// side-chain bus, state as a project saves it, messages and forwarded edits.

#include "hosting/module.h"
#include "hosting/plugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace vst3 = Vexa::vst3;
using namespace Vexa::hosting;
using testing::ElementsAre;

namespace {

// The build supplies the path as a macro. This constant must stay above kBinary, which is built
// from it during static initialisation.
const std::string kBundle = FAKE_GAIN_BUNDLE;
const std::string kBinary = kBundle + "/Contents/x86_64-linux/FakeGain.so";

// The log shared by the fixture and the tests. It is a global because the callback receives only
// the text and has no way to carry an object.
std::vector<std::string> calls;

// A plain function, since fake_set_log takes a bare function pointer. It copies the text, so the
// line need not outlive the call.
void record(const char* line) { calls.emplace_back(line); }

// Keeps the fake binary loaded across the host's own dlopen/dlclose so its log reaches
// us from the very first call (ModuleEntry) to the last (ModuleExit).
class FakeGain : public testing::Test
{
protected:
  void SetUp() override
  {
    // Opening the same file again yields the same loaded library, so the log function installed
    // here also serves the module that the host loads later.
    handle = dlopen(kBinary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // dlsym returns an untyped pointer; the cast must match the exported function, which takes the
    // log callback and returns nothing.
    auto set_log = reinterpret_cast<void (*)(void (*)(const char*))>(dlsym(handle, "fake_set_log"));
    ASSERT_NE(set_log, nullptr);
    set_log(&record);
    calls.clear();
  }
  // TearDown runs even after a failed assertion in SetUp, so the handle may still be null.
  void TearDown() override
  {
    if (handle) {
      dlclose(handle);
    }
  }

  // The lines of `calls` that start with `prefix`.
  static std::vector<std::string> only(const std::string& prefix)
  {
    std::vector<std::string> out;
    for (const auto& c : calls) {
      if (c.rfind(prefix, 0) == 0) {
        out.push_back(c);
      }
    }
    return out;
  }

  // This extra load keeps the library mapped until TearDown, after the test's own module and
  // plug-in objects are gone.
  void* handle = nullptr;
};

}  // namespace

// In the expected log, "setupProcessing 1 64" is 64-bit samples with blocks of up to 64, and
// "activateBus in 1 0" leaves the second input bus off. The shutdown lines undo the start:
// processing and activity stop, the two halves disconnect, then the controller ends before the
// component.
TEST_F(FakeGain, LoadRunAndUnloadFollowTheDawOrder)
{
  {
    // The inner scope destroys the plug-in and then the module before the log is compared; without
    // it the lines from "setProcessing 0" to "ModuleExit" would not be there yet.
    auto module = Module::load(kBundle);
    EXPECT_EQ(module->factory_info().vendor, "Test Vendor");
    ASSERT_EQ(module->classes().size(), 2u);
    EXPECT_EQ(module->classes()[1].category, "Component Controller Class");
    EXPECT_EQ(module->classes()[0].sdk_version, "VST 3.6.0");
    Plugin plugin(module);
    EXPECT_FALSE(plugin.single_component());
    const SetupResults r = plugin.setup(48000, 64, Precision::Float64);
    EXPECT_EQ(r.set_processing, vst3::kNotImplemented);  // reported, not fatal
    std::vector<double> x(64, 0.0);
    // A block leaves no line in the log, so "setProcessing 1" is followed directly by
    // "setProcessing 0".
    plugin.process(x.data(), x.data(), 64);
  }
  EXPECT_THAT(
      calls,
      ElementsAre("ModuleEntry", "GetPluginFactory", "factory.setHostContext", "comp.initialize", "ctrl.initialize",
                  "comp.connect", "ctrl.connect", "comp.notify hello", "comp.getState", "ctrl.setComponentState",
                  "ctrl.setComponentHandler", "setBusArrangements in524288 in524288 out524288", "setupProcessing 1 64",
                  "activateBus in 0 1", "activateBus in 1 0", "activateBus out 0 1", "setActive 1", "setProcessing 1",
                  "setProcessing 0", "setActive 0", "comp.disconnect", "ctrl.disconnect", "ctrl.terminate",
                  "comp.terminate", "ctrl.destroy", "comp.destroy", "factory.destroy", "ModuleExit"));
}

// A running plug-in is halted with setProcessing 0 and setActive 0 before anything changes. The
// objects are kept: nothing is initialised or connected again.
TEST_F(FakeGain, ASecondSetupStopsBeforeItReconfigures)
{
  auto module = Module::load(kBundle);
  Plugin plugin(module);
  ProcessConfig config;
  config.sample_rate = 44100;
  config.max_block = 128;
  config.precision = Precision::Float32;
  // This switches on the side-chain too, so the log shows "activateBus in 1 1" where the default
  // set-up gives "in 1 0".
  config.activate_aux_buses = true;
  plugin.setup(config);
  calls.clear();
  // Only the block size differs, yet arrangements, set-up and bus activation are all sent again.
  config.max_block = 256;
  plugin.setup(config);
  EXPECT_THAT(calls, ElementsAre("setProcessing 0", "setActive 0", "setBusArrangements in524288 in524288 out524288",
                                 "setupProcessing 0 256", "activateBus in 0 1", "activateBus in 1 1",
                                 "activateBus out 0 1", "setActive 1", "setProcessing 1"));
  EXPECT_EQ(plugin.config().max_block, 256);
}

// A DAW switching an insert off and on: resume re-activates with the kept set-up, once.
TEST_F(FakeGain, ResumeActivatesAgainWithoutANewSetup)
{
  Plugin plugin(Module::load(kBundle));
  // Without an earlier setup there is no configuration to activate with, so resume throws.
  EXPECT_THROW(plugin.resume(), std::logic_error);
  plugin.setup(44100, 64, Precision::Float64);
  plugin.stop();
  // Drops the lines of setup and stop, so only what resume sends is compared.
  calls.clear();
  plugin.resume();
  plugin.resume();  // already running: nothing
  EXPECT_THAT(calls, ElementsAre("setActive 1", "setProcessing 1"));
  EXPECT_TRUE(plugin.running());
  std::vector<double> x(64, 1.0);
  EXPECT_EQ(plugin.process(x.data(), x.data(), 64), vst3::kResultOk);
}

// Gain 0.25 (x0.5) from frame 0, then 1.0 (x2) from frame 100, applied where the points lie.
struct HelperCase
{
  // The sample size the plug-in is set up for. It is independent of the caller's array type, so
  // samples are converted when the two differ.
  Precision precision;
  bool float_helper;
  // The caller passes one array as both input and output.
  bool in_place;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HelperCase. A failing case then reads "32-bit, float helper, in place".
void PrintTo(const HelperCase& c, std::ostream* os)
{
  *os << (c.precision == Precision::Float64 ? "64-bit" : "32-bit")
      << (c.float_helper ? ", float helper" : ", double helper") << (c.in_place ? ", in place" : "");
}

// Joins the fixture with the parameter interface, so each case gets its own load and an empty log.
class FakeGainHelpers : public FakeGain, public testing::WithParamInterface<HelperCase>
{};

TEST_P(FakeGainHelpers, PointsTakeEffectAtTheirSampleOffsets)
{
  const auto [precision, float_helper, in_place] = GetParam();
  Plugin plugin(Module::load(kBundle));
  plugin.setup(44100, 256, precision);
  plugin.queue_change(0, 0.25, 0);
  plugin.queue_change(0, 1.0, 100);
  // The outputs start at -7, which a gain of x0.5 or x2 cannot make from an input of 1, so a frame
  // left unwritten is noticed.
  std::vector<double> in(200, 1.0), out(200, -7.0);
  std::vector<float> in32(200, 1.0f), out32(200, -7.0f);
  vst3::tresult r;
  if (float_helper) {
    r = plugin.process(in32.data(), in_place ? in32.data() : out32.data(), 200);
  } else {
    r = plugin.process(in.data(), in_place ? in.data() : out.data(), 200);
  }
  ASSERT_EQ(r, vst3::kResultOk);
  for (int i = 0; i < 200; ++i) {
    // Picks the array that received the result: the input when working in place, otherwise the
    // separate output.
    const double got = float_helper ? (in_place ? in32 : out32)[i] : (in_place ? in : out)[i];
    // Exact comparison works because 0.5 and 2.0 are represented exactly in both float and double.
    ASSERT_EQ(got, i < 100 ? 0.5 : 2.0) << "frame " << i;
  }
  // The next block carries no change: the last value holds.
  std::vector<double> more(10, 1.0);
  // This block goes through the double helper in every case, so the held value must also survive a
  // change of helper.
  ASSERT_EQ(plugin.process(more.data(), more.data(), 10), vst3::kResultOk);
  EXPECT_EQ(more[0], 2.0);
}

// Both precisions meet both helpers. The in-place cases are those where the array type matches the
// plug-in's sample size and no conversion is needed.
INSTANTIATE_TEST_SUITE_P(
    Paths, FakeGainHelpers,
    testing::Values(HelperCase{Precision::Float64, false, false}, HelperCase{Precision::Float64, false, true},
                    HelperCase{Precision::Float64, true, false}, HelperCase{Precision::Float32, false, false},
                    HelperCase{Precision::Float32, true, false}, HelperCase{Precision::Float32, true, true}));

TEST_F(FakeGain, SixtyFourBitHelperHandsTheCallerArraysToThePlugIn)
{
  Plugin plugin(Module::load(kBundle));
  plugin.setup(44100, 32, Precision::Float64);
  std::vector<double> in(32, 0.5), out(32, 0.0);
  // The result is a reference to the plug-in's own process data, so the checks after process see
  // the pointers it has swapped to the caller's arrays.
  vst3::ProcessData& d = plugin.prepare(32);  // the general entry points at our own buffers
  EXPECT_EQ(d.symbolicSampleSize, vst3::kSample64);
  EXPECT_EQ(d.inputs[0].channelBuffers64[0], plugin.input64(0, 0).data());
  ASSERT_EQ(plugin.process(in.data(), out.data(), 32), vst3::kResultOk);
  EXPECT_EQ(d.inputs[0].channelBuffers64[0], in.data());
  EXPECT_EQ(d.outputs[0].channelBuffers64[0], out.data());
  EXPECT_EQ(out[31], 0.5);  // gain 0.5 -> x1
}

TEST_F(FakeGain, SideChainIsSilentForTheMonoHelperAndFreeForTheGeneralEntry)
{
  Plugin plugin(Module::load(kBundle));
  plugin.setup(44100, 16, Precision::Float32);
  ASSERT_EQ(plugin.input_bus_count(), 2);
  // The result is a view of the plug-in's own input buffer, so filling it sets what process_block
  // will send.
  auto side = plugin.input32(1, 0);
  std::fill(side.begin(), side.end(), 0.25f);
  auto main_in = plugin.input32(0, 0);
  std::fill(main_in.begin(), main_in.end(), 1.0f);
  ASSERT_EQ(plugin.process_block(16), vst3::kResultOk);
  EXPECT_EQ(plugin.output32(0, 0)[15], 1.25f);  // 1 * 2 * 0.5 + 0.25

  // The mono helper has no side-chain argument. The gain factor is still 1, so 0.25 left over from
  // the previous block would show up as 1.25.
  std::vector<double> in(16, 1.0), out(16);
  ASSERT_EQ(plugin.process(in.data(), out.data(), 16), vst3::kResultOk);
  EXPECT_EQ(out[15], 1.0);  // the side-chain was zeroed again
  EXPECT_EQ(plugin.input32(1, 0)[0], 0.0f);
}

// With no samples to change, the effect shows only in the next block: nothing new is queued there,
// yet 1.0 comes out as 2.0.
TEST_F(FakeGain, AZeroFrameCallStillDeliversTheChanges)
{
  Plugin plugin(Module::load(kBundle));
  plugin.setup(44100, 16, Precision::Float64);
  plugin.queue_change(0, 1.0);
  ASSERT_EQ(plugin.process_block(0), vst3::kResultOk);
  std::vector<double> x(4, 1.0);
  ASSERT_EQ(plugin.process(x.data(), x.data(), 4), vst3::kResultOk);
  EXPECT_EQ(x[0], 2.0);
}

TEST_F(FakeGain, OutputChangesOfTheLastCallAreKept)
{
  Plugin plugin(Module::load(kBundle));
  plugin.setup(44100, 16, Precision::Float64);
  plugin.queue_change(0, 0.75);
  // The input is silent, so the 0.75 reported for parameter 1 follows the queued value of
  // parameter 0 and not the signal.
  std::vector<double> x(16, 0.0);
  ASSERT_EQ(plugin.process(x.data(), x.data(), 16), vst3::kResultOk);
  double level = 0;
  ASSERT_TRUE(plugin.output_changes().last_value(1, &level));
  EXPECT_EQ(level, 0.75);
}

// The array holds 64 samples, so 33 frames are refused because of the maximum of 32 given to
// setup, not for lack of room. A maximum of 0 is itself refused.
TEST_F(FakeGain, ProcessingNeedsSetupAndABlockWithinTheMaximum)
{
  Plugin plugin(Module::load(kBundle));
  std::vector<double> x(64, 0.0);
  EXPECT_THROW(plugin.process(x.data(), x.data(), 16), std::logic_error);
  plugin.setup(44100, 32, Precision::Float64);
  EXPECT_THROW(plugin.process(x.data(), x.data(), 33), std::invalid_argument);
  EXPECT_THROW(plugin.process(x.data(), x.data(), -1), std::invalid_argument);
  EXPECT_THROW(plugin.setup(44100, 0, Precision::Float64), std::invalid_argument);
}

TEST_F(FakeGain, ProjectStateRestoresInTheDawOrder)
{
  auto module = Module::load(kBundle);
  ProjectState saved;
  {
    Plugin source(module);
    source.setup(44100, 16, Precision::Float64);
    source.set_parameter(0, 0.8);
    std::vector<double> x(16, 0.0);
    // The block carries the new value to the processor before its state is saved.
    source.process(x.data(), x.data(), 16);
    saved = source.save_project();
  }
  ASSERT_EQ(saved.component.size(), 8u);
  EXPECT_EQ(saved.controller, std::vector<std::uint8_t>{'C'});

  Plugin restored(module);
  // A new instance starts at the default of 0.5, so the 0.8 found later must come from the loaded
  // state.
  EXPECT_EQ(restored.normalized(0), 0.5);
  calls.clear();
  restored.load_project(saved);
  // The processor gets its state first, then the controller gets that same component state, and
  // last its own.
  EXPECT_THAT(calls, ElementsAre("comp.setState", "ctrl.setComponentState", "ctrl.setState"));
  EXPECT_EQ(restored.normalized(0), 0.8);
  // The text shows the gain factor, twice the normalized value: 0.8 reads "1.600" and "1.5" goes
  // back to 0.75. Text that is no number gives nullopt.
  EXPECT_EQ(restored.value_text(0, restored.normalized(0)), "1.600");
  EXPECT_EQ(restored.value_from_text(0, "1.5"), 0.75);
  EXPECT_EQ(restored.value_from_text(0, "loud"), std::nullopt);
  EXPECT_THROW(restored.set_component_state({1, 2}), std::runtime_error);  // too short
}

TEST_F(FakeGain, EditsAreRecordedAndCanBeForwardedToTheProcessor)
{
  auto module = Module::load(kBundle);
  Plugin plugin(module);
  // FakeGain reports one edit when it receives the handler (during creation).
  const auto edits = plugin.handler().calls();
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[1].kind, HandlerCall::Kind::PerformEdit);
  EXPECT_EQ(edits[1].value, 0.5);
  // This fits the single "hello" notification seen in the load log.
  EXPECT_EQ(plugin.host().messages_created(), 1);

  plugin.setup(44100, 8, Precision::Float64);
  plugin.forward_edits(true);
  plugin.set_normalized(0, 1.0);                                // the controller only
  // Setting the handler again makes FakeGain report its current value. With forwarding on, that
  // edit reaches the processor in the next block, giving x2 instead of the default x1.
  plugin.controller()->setComponentHandler(&plugin.handler());  // reports performEdit(0, 1.0)
  std::vector<double> x(8, 1.0);
  ASSERT_EQ(plugin.process(x.data(), x.data(), 8), vst3::kResultOk);
  EXPECT_EQ(x[0], 2.0);
}

// No Plugin is involved, so nothing is initialised or terminated unless the test does it.
TEST_F(FakeGain, RawCreationLeavesTheLifeCycleToTheTest)
{
  auto module = Module::load(kBundle);
  const auto& cls = module->audio_class();
  vst3::tresult r = vst3::kResultOk;
  EXPECT_FALSE(module->create<vst3::IEditController>(cls.cid, &r));  // the processor has no controller
  EXPECT_EQ(r, vst3::kNoInterface);
  // A class id the factory does not know gives an empty pointer.
  EXPECT_FALSE(module->create<vst3::IComponent>(vst3::make_tuid(1, 2, 3, 4)));
  auto comp = module->create<vst3::IComponent>(cls.cid);
  ASSERT_TRUE(comp);
  calls.clear();
  EXPECT_EQ(comp->initialize(module->host_context()), vst3::kResultOk);
  EXPECT_EQ(comp->initialize(module->host_context()), vst3::kResultFalse);  // FakeGain refuses a second one
  EXPECT_EQ(comp->terminate(), vst3::kResultOk);
  // Releases the last reference after terminate, so that "comp.destroy" is logged before the
  // comparison.
  comp.reset();
  EXPECT_THAT(calls, ElementsAre("comp.initialize", "comp.initialize", "comp.terminate", "comp.destroy"));
}
