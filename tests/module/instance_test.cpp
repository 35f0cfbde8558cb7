// One instance of the bundle's class as a host sees it: its interfaces, buses and life
// cycle, the controller and unit calls, views and the saved state.

#include "bundle_fixture.h"
#include "hosting/memory_stream.h"
#include "hosting/native_view.h"
#include "hosting/plug_frame.h"
#include "hosting/text.h"
#include "vst3/edit_controller.h"
#include "vst3/view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace Vexa::test {
namespace {

using hosting::make_ref;
using hosting::MemoryStream;
using hosting::Ptr;
using hosting::query;

// Created but not initialised, as a host holds it right after createInstance.
Ptr<vst3::IComponent> RawComponent()
{
  // createInstance hands its caller one counted reference, as COM-style factories do, so the
  // pointer is adopted rather than counted once more. A second count would keep the object alive
  // after the test let go of it.
  void* obj = nullptr;
  const vst3::tresult r =
      Bundle()->factory()->createInstance(Bundle()->classes().at(0).cid, vst3::IComponent::iid, &obj);
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns a Ptr. A failed creation is therefore recorded here and the caller still
  // gets whatever obj holds.
  EXPECT_EQ(r, vst3::kResultOk);
  return Ptr<vst3::IComponent>::adopt(static_cast<vst3::IComponent*>(obj));
}

// initialize takes a plain FUnknown. Casting to IHostApplication first settles which base of the
// host object is converted.
vst3::FUnknown* HostContext() { return static_cast<vst3::IHostApplication*>(Bundle()->host_application()); }

std::u16string U16(const char* text) { return hosting::to_utf16(text); }

// COM identity rule: interface pointers of one object may differ by base class, but asking any of
// them for FUnknown has to give one and the same pointer. The test compares against the pointer
// got from the component, then checks that interfaces the object does not offer are refused.
TEST(ModuleInstance, OneObjectAnswersItsInterfacesAndNoOthers)
{
  auto comp = RawComponent();
  // Holds a counted reference of its own until the last line of the test, because a successful
  // queryInterface adds one.
  void* identity = nullptr;
  ASSERT_EQ(comp->queryInterface(vst3::FUnknown::iid, &identity), vst3::kResultOk);
  for (const vst3::TUID& iid : {vst3::IPluginBase::iid, vst3::IComponent::iid, vst3::IAudioProcessor::iid,
                                vst3::IEditController::iid, vst3::IEditController2::iid, vst3::IUnitInfo::iid}) {
    void* obj = nullptr;
    ASSERT_EQ(comp->queryInterface(iid, &obj), vst3::kResultOk) << hosting::interface_name(iid);
    // Every interface leads back to the same object.
    void* back = nullptr;
    ASSERT_EQ(static_cast<vst3::FUnknown*>(obj)->queryInterface(vst3::FUnknown::iid, &back), vst3::kResultOk);
    EXPECT_EQ(back, identity);
    // Each round took two references, one for the interface and one for the way back to FUnknown,
    // so both are given up here. A missed release would leave the instance alive after the test.
    static_cast<vst3::FUnknown*>(back)->release();
    static_cast<vst3::FUnknown*>(obj)->release();
  }
  for (const vst3::TUID& iid : {vst3::IConnectionPoint::iid, vst3::IMidiMapping::iid,
                                vst3::IProcessContextRequirements::iid, vst3::IPlugView::iid, vst3::IBStream::iid}) {
    // Starts as a non-null dummy so that the null check below proves the refused query cleared the
    // pointer. Starting from null, the check would pass even if nothing had been written.
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(comp->queryInterface(iid, &obj), vst3::kNoInterface) << hosting::interface_name(iid);
    EXPECT_EQ(obj, nullptr);
  }
  static_cast<vst3::FUnknown*>(identity)->release();
}

// Works on the raw component because NewInstance hands out an instance that is already
// initialised, which would hide the empty state before initialize. The counts go 0, then 1 bus
// each way and 13 parameters, then 0 again, and come back after a second initialize.
TEST(ModuleInstance, BusesAndParametersExistBetweenInitializeAndTerminate)
{
  auto comp = RawComponent();
  // The controller is queried from the component, so both pointers reach one object. That is why
  // initialize and terminate called on comp change what ctrl counts.
  auto ctrl = query<vst3::IEditController>(comp.get());
  ASSERT_TRUE(ctrl);
  EXPECT_EQ(comp->getBusCount(vst3::kAudio, vst3::kInput), 0);
  EXPECT_EQ(comp->getBusCount(vst3::kAudio, vst3::kOutput), 0);
  EXPECT_EQ(ctrl->getParameterCount(), 0);

  ASSERT_EQ(comp->initialize(HostContext()), vst3::kResultOk);
  EXPECT_EQ(comp->getBusCount(vst3::kAudio, vst3::kInput), 1);
  EXPECT_EQ(comp->getBusCount(vst3::kAudio, vst3::kOutput), 1);
  EXPECT_EQ(comp->getBusCount(vst3::kEvent, vst3::kInput), 0);
  EXPECT_EQ(comp->getBusCount(vst3::kEvent, vst3::kOutput), 0);
  // Thirteen is the eleven parameters with ids 0 to 10 plus Preset and Bypass, which have ids of
  // their own.
  EXPECT_EQ(ctrl->getParameterCount(), 13);

  const struct
  {
    vst3::BusDirection dir;
    const char* name;
  } buses[] = {{vst3::kInput, "Main Input"}, {vst3::kOutput, "Output"}};
  for (const auto& expected : buses) {
    vst3::BusInfo info{};
    ASSERT_EQ(comp->getBusInfo(vst3::kAudio, expected.dir, 0, &info), vst3::kResultOk);
    EXPECT_EQ(info.mediaType, vst3::kAudio);
    EXPECT_EQ(info.direction, expected.dir);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(hosting::to_utf8(info.name, 128), expected.name);
    EXPECT_EQ(info.busType, vst3::kMain);
    EXPECT_EQ(info.flags, vst3::BusInfo::kDefaultActive);
    // There is one bus in each direction, so index 1 is the first one out of range.
    EXPECT_EQ(comp->getBusInfo(vst3::kAudio, expected.dir, 1, &info), vst3::kResultFalse);
  }

  EXPECT_EQ(comp->terminate(), vst3::kResultOk);
  EXPECT_EQ(comp->getBusCount(vst3::kAudio, vst3::kInput), 0);
  EXPECT_EQ(ctrl->getParameterCount(), 0);

  // The context is dropped with terminate, so a new initialize registers everything again.
  ASSERT_EQ(comp->initialize(HostContext()), vst3::kResultOk);
  EXPECT_EQ(comp->getBusCount(vst3::kAudio, vst3::kOutput), 1);
  EXPECT_EQ(ctrl->getParameterCount(), 13);
  // The second initialize needs its own terminate before the component's last reference goes.
  comp->terminate();
}

// The refused call is not free of effects: it answers kResultFalse and adds no buses or
// parameters, but it puts the first preset's values back. A host that initialises component and
// controller separately reaches the same object twice and gets this answer the second time.
TEST(ModuleInstance, RepeatedInitializeIsRefusedButRecallsTheFirstPreset)
{
  auto plugin = NewInstance();
  constexpr vst3::ParamID kDryWet = 10;
  // 0.3 is chosen to differ from the preset's 1.0; without this edit the recall checked at the end
  // could not be seen.
  ASSERT_EQ(plugin->set_normalized(kDryWet, 0.3), vst3::kResultOk);
  EXPECT_DOUBLE_EQ(plugin->normalized(kDryWet), 0.3);

  EXPECT_EQ(plugin->controller()->initialize(HostContext()), vst3::kResultFalse);
  // Still 1 and 13: a second registration on top of the first would show up as larger counts.
  EXPECT_EQ(plugin->component()->getBusCount(vst3::kAudio, vst3::kInput), 1);
  EXPECT_EQ(plugin->parameter_count(), 13);
  EXPECT_EQ(plugin->normalized(kDryWet), 1.0);  // "Serial Expansion" is fully wet
}

TEST(ModuleInstance, MonoArrangementIsTakenAndStereoRefused)
{
  auto plugin = NewInstance();
  vst3::IAudioProcessor* proc = plugin->processor();
  vst3::SpeakerArrangement mono = vst3::SpeakerArr::kMono;
  vst3::SpeakerArrangement stereo = vst3::SpeakerArr::kStereo;
  EXPECT_EQ(proc->setBusArrangements(&mono, 1, &mono, 1), vst3::kResultOk);
  EXPECT_EQ(proc->setBusArrangements(&stereo, 1, &stereo, 1), vst3::kResultFalse);
  // Read after the stereo request was refused, so this also shows that a refusal leaves the mono
  // arrangement in place in both directions.
  for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput}) {
    vst3::SpeakerArrangement arr = 0;
    ASSERT_EQ(proc->getBusArrangement(dir, 0, &arr), vst3::kResultOk);
    EXPECT_EQ(arr, vst3::SpeakerArr::kMono);
    EXPECT_EQ(proc->getBusArrangement(dir, 1, &arr), vst3::kResultFalse);
  }
}

TEST(ModuleInstance, ComponentAndProcessorConstants)
{
  auto plugin = NewInstance();
  vst3::IComponent* comp = plugin->component();
  vst3::IAudioProcessor* proc = plugin->processor();
  char cid[16] = {};
  vst3::RoutingInfo in{}, out{};
  // No separate controller class is named. The controller is the component object itself and is
  // reached through queryInterface, as the tests above do.
  EXPECT_EQ(comp->getControllerClassId(cid), vst3::kNotImplemented);
  EXPECT_EQ(comp->setIoMode(vst3::kAdvanced), vst3::kNotImplemented);
  EXPECT_EQ(comp->getRoutingInfo(&in, &out), vst3::kNotImplemented);
  // Two different reasons for refusal: audio input 1 is past the only bus, and for events there is
  // no bus at all, so even index 0 fails.
  EXPECT_EQ(comp->activateBus(vst3::kAudio, vst3::kInput, 1, 1), vst3::kResultFalse);
  EXPECT_EQ(comp->activateBus(vst3::kEvent, vst3::kInput, 0, 1), vst3::kResultFalse);
  EXPECT_EQ(comp->setActive(1), vst3::kResultOk);
  EXPECT_EQ(comp->setActive(0), vst3::kResultOk);
  EXPECT_EQ(proc->canProcessSampleSize(vst3::kSample32), vst3::kResultTrue);
  EXPECT_EQ(proc->canProcessSampleSize(vst3::kSample64), vst3::kResultTrue);
  // 2 is neither of the two sample size constants, 0 for 32 bit and 1 for 64 bit.
  EXPECT_EQ(proc->canProcessSampleSize(2), vst3::kResultFalse);
  EXPECT_EQ(proc->getLatencySamples(), 0u);
  EXPECT_EQ(proc->getTailSamples(), 0u);
  EXPECT_EQ(proc->setProcessing(1), vst3::kResultOk);
}

// List position and id are different things: Preset sits at index 0 and Bypass at 1, and the
// numbered parameters follow, so index 2 is id 0 and index 12 is id 10. Code that walks the list
// must take the id from the entry and not from the index.
TEST(ModuleInstance, ControllerReportsTheThirteenParameters)
{
  auto plugin = NewInstance();
  const auto params = plugin->parameters();
  ASSERT_EQ(params.size(), 13u);
  EXPECT_EQ(params[0].id, kPresetParamId);
  EXPECT_EQ(params[0].title, "Preset");
  EXPECT_EQ(params[0].step_count, 2);
  EXPECT_EQ(params[0].flags, vst3::ParameterInfo::kIsProgramChange);
  EXPECT_EQ(params[1].id, kBypassParamId);
  EXPECT_EQ(params[1].title, "Bypass");
  EXPECT_EQ(params[1].step_count, 1);
  EXPECT_EQ(params[1].flags, 0x10009);
  EXPECT_EQ(params[2].id, 0u);
  EXPECT_EQ(params[2].title, "Power");
  EXPECT_EQ(params[2].units, "ms");
  EXPECT_EQ(params[2].short_title, "");
  EXPECT_NEAR(params[2].default_normalized, 0.316228, 1e-6);
  EXPECT_EQ(params[2].flags, vst3::ParameterInfo::kCanAutomate);
  EXPECT_EQ(params[12].id, 10u);
  EXPECT_EQ(params[12].title, "Dry/Wet");
  for (const auto& p : params) {
    EXPECT_EQ(p.unit_id, 0);
  }
  vst3::ParameterInfo info{};
  // One past the last index and one before the first. The index is signed, so the lower end needs
  // its own check.
  EXPECT_EQ(plugin->controller()->getParameterInfo(13, &info), vst3::kResultFalse);
  EXPECT_EQ(plugin->controller()->getParameterInfo(-1, &info), vst3::kResultFalse);
}

TEST(ModuleInstance, ControllerTextsAndConversionsCrossTheBoundary)
{
  auto plugin = NewInstance();
  vst3::IEditController* ctrl = plugin->controller();
  EXPECT_EQ(plugin->value_text(0, 0.5), "25.0");
  EXPECT_EQ(plugin->value_text(3, 0.5), "-20.0");

  vst3::String128 text{};
  // Bypass and Preset give no text for a value, although Bypass does accept typed text further
  // down. The two directions are answered separately.
  EXPECT_EQ(ctrl->getParamStringByValue(kBypassParamId, 1.0, text), vst3::kResultFalse);
  EXPECT_EQ(ctrl->getParamStringByValue(kPresetParamId, 0.0, text), vst3::kResultFalse);

  std::u16string typed = U16("12,5 dB");
  // -1 lies outside the normalized range 0 to 1, so it can only remain if the call wrote nothing.
  double value = -1;
  // The comma counts as a decimal separator and the trailing unit is ignored. Had parsing stopped
  // at the comma, 12 would have given a smaller value than the 0.3125 expected for 12.5.
  ASSERT_EQ(ctrl->getParamValueByString(9, typed.data(), &value), vst3::kResultOk);
  EXPECT_DOUBLE_EQ(value, 0.3125);
  std::u16string on = U16("on");
  ASSERT_EQ(ctrl->getParamValueByString(kBypassParamId, on.data(), &value), vst3::kResultOk);
  EXPECT_EQ(value, 1.0);
  std::u16string letters = U16("abc");
  // Reset because the calls above left 1.0 here; text without a number must be refused and leave
  // the caller's value as it was.
  value = -1;
  EXPECT_EQ(ctrl->getParamValueByString(9, letters.data(), &value), vst3::kResultFalse);
  EXPECT_EQ(value, -1);

  EXPECT_DOUBLE_EQ(ctrl->normalizedParamToPlain(0, 0.5), 25.0);
  EXPECT_DOUBLE_EQ(ctrl->plainParamToNormalized(0, 25.0), 0.5);
  // Bypass is a switch, so 0.6 becomes a full 1.0 and not 0.6.
  EXPECT_EQ(ctrl->normalizedParamToPlain(kBypassParamId, 0.6), 1.0);
  // The controller call does not set Bypass, and the next line confirms it is still off. Other
  // tests here switch it on through a queued change in processing or by loading a state.
  EXPECT_EQ(ctrl->setParamNormalized(kBypassParamId, 1.0), vst3::kResultFalse);
  EXPECT_EQ(ctrl->getParamNormalized(kBypassParamId), 0.0);
  // getParamNormalized returns the value itself and has no room for an error code, so an unknown
  // id reads as 0.0.
  EXPECT_EQ(ctrl->getParamNormalized(0x12345), 0.0);
}

TEST(ModuleInstance, SecondControllerAndUnitInformation)
{
  auto plugin = NewInstance();
  auto ctrl2 = query<vst3::IEditController2>(plugin->component());
  ASSERT_TRUE(ctrl2);
  EXPECT_EQ(ctrl2->setKnobMode(vst3::kLinearMode), vst3::kResultOk);
  EXPECT_EQ(ctrl2->openHelp(1), vst3::kResultFalse);
  EXPECT_EQ(ctrl2->openAboutBox(0), vst3::kResultFalse);

  auto units = query<vst3::IUnitInfo>(plugin->component());
  ASSERT_TRUE(units);
  EXPECT_EQ(units->getUnitCount(), 1);
  vst3::UnitInfo unit{};
  ASSERT_EQ(units->getUnitInfo(0, &unit), vst3::kResultOk);
  // In VST3 unit 0 is the root, a parent of -1 means it has none, and a program list of -1 means
  // no list is attached to the unit.
  EXPECT_EQ(unit.id, 0);
  EXPECT_EQ(unit.parentUnitId, -1);
  EXPECT_EQ(hosting::to_utf8(unit.name, 128), "Root Unit");
  EXPECT_EQ(unit.programListId, -1);
  EXPECT_EQ(units->getUnitInfo(1, &unit), vst3::kResultFalse);
  EXPECT_EQ(units->getSelectedUnit(), 0);

  // The count and the lookup are answered independently: the count is 0, while list 0 is still
  // described when asked for by index. Both answers are pinned, so changing either one fails here.
  EXPECT_EQ(units->getProgramListCount(), 0);
  vst3::ProgramListInfo list{};
  ASSERT_EQ(units->getProgramListInfo(0, &list), vst3::kResultOk);
  // The list carries the id of the Preset parameter, which is why the name calls below pass
  // kPresetParamId as the list id and why list id 0 is refused.
  EXPECT_EQ(list.id, static_cast<vst3::int32>(kPresetParamId));
  EXPECT_EQ(hosting::to_utf8(list.name, 128), "Factory Presets");
  EXPECT_EQ(list.programCount, 2);
  EXPECT_EQ(units->getProgramListInfo(1, &list), vst3::kResultFalse);

  vst3::String128 name{};
  ASSERT_EQ(units->getProgramName(kPresetParamId, 1, name), vst3::kResultOk);
  EXPECT_EQ(hosting::to_utf8(name, 128), "Parallel Expansion");
  // The buffer goes in with text in it, so an empty string afterwards must have been written by
  // the call. Program 5 is past the two that exist and still answers kResultOk with an empty name;
  // only an unknown list id is an error.
  name[0] = u'x';
  ASSERT_EQ(units->getProgramName(kPresetParamId, 5, name), vst3::kResultOk);
  EXPECT_EQ(hosting::to_utf8(name, 128), "");
  EXPECT_EQ(units->getProgramName(0, 0, name), vst3::kResultFalse);

  vst3::int32 unitId = 0;
  EXPECT_EQ(units->getProgramInfo(kPresetParamId, 0, "name", name), vst3::kNotImplemented);
  EXPECT_EQ(units->hasProgramPitchNames(kPresetParamId, 0), vst3::kNotImplemented);
  EXPECT_EQ(units->getProgramPitchName(kPresetParamId, 0, 60, name), vst3::kNotImplemented);
  EXPECT_EQ(units->selectUnit(0), vst3::kNotImplemented);
  EXPECT_EQ(units->getUnitByBus(vst3::kAudio, vst3::kInput, 0, 0, &unitId), vst3::kNotImplemented);
  EXPECT_EQ(units->setUnitProgramData(0, 0, nullptr), vst3::kNotImplemented);
}

// ---- views

vst3::uint32 Count(vst3::FUnknown* object)
{
  // There is no call that reads a reference count, so it is taken from what addRef returns: with 3
  // references held, addRef returns 4 and the result is 3. The release puts the count back. The
  // number means something only while no other thread takes or drops references.
  const vst3::uint32 n = object->addRef() - 1;
  object->release();
  return n;
}

TEST(ModuleView, OnlyTheEditorNameMakesAView)
{
  auto plugin = NewInstance();
  EXPECT_EQ(plugin->controller()->createView("other"), nullptr);
  EXPECT_EQ(plugin->controller()->createView(""), nullptr);
  EXPECT_EQ(plugin->controller()->createView(nullptr), nullptr);
  vst3::IPlugView* view = plugin->controller()->createView("editor");
  ASSERT_NE(view, nullptr);
  // A return of 0 shows that the view came with exactly one reference, the caller's, and that this
  // release destroyed it.
  EXPECT_EQ(view->release(), 0u);
}

// A view works on its instance, so the instance must not go away while a view is alive. Two views
// are made to show that each is an object of its own with its own reference: the count runs base +
// 2, base + 1, base.
TEST(ModuleView, HoldsAReferenceOnItsInstanceForItsLife)
{
  auto plugin = NewInstance();
  vst3::IComponent* comp = plugin->component();
  // Measured rather than assumed, since the instance wrapper holds references of its own.
  const vst3::uint32 base = Count(comp);
  vst3::IPlugView* first = plugin->controller()->createView("editor");
  vst3::IPlugView* second = plugin->controller()->createView("editor");
  EXPECT_EQ(Count(comp), base + 2);
  EXPECT_EQ(first->release(), 0u);
  EXPECT_EQ(Count(comp), base + 1);
  EXPECT_EQ(second->release(), 0u);
  EXPECT_EQ(Count(comp), base);
}

// The editor in a real window is tested in tests/editor; these answers need no display.
// X11EmbedWindowID on Linux, HWND on Windows.
TEST(ModuleView, AnswersTheViewCallsOfAFixedSizeEditorOfItsWindowSystem)
{
  auto plugin = NewInstance();
  Ptr<vst3::IPlugView> view = Ptr<vst3::IPlugView>::adopt(plugin->controller()->createView("editor"));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->isPlatformTypeSupported(hosting::kNativeViewType), vst3::kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(hosting::kForeignViewType), vst3::kResultFalse);
  // Linux: without a frame there is no run loop to run the editor on. Windows: 0x1234 is
  // no window. Refused either way, nothing opened.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x1234), hosting::kNativeViewType), vst3::kResultFalse);
  // Filled with values that differ from the expected ones, so each of the four fields checked
  // below must have been written by getSize.
  vst3::ViewRect rect{1, 2, 3, 4};
  ASSERT_EQ(view->getSize(&rect), vst3::kResultOk);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 1158);
  EXPECT_EQ(rect.bottom, 155);
  vst3::ViewRect size{0, 0, 300, 200};
  // onSize is accepted although the editor has a fixed size; the refusal shows in canResize and in
  // checkSizeConstraint, where 300 x 200 does not pass. removed also answers kResultOk, although
  // the attach above was refused.
  EXPECT_EQ(view->onSize(&size), vst3::kResultOk);
  EXPECT_EQ(view->removed(), vst3::kResultOk);
  EXPECT_EQ(view->canResize(), vst3::kResultFalse);
  EXPECT_EQ(view->checkSizeConstraint(&size), vst3::kResultFalse);
  EXPECT_EQ(view->onWheel(1.0f), vst3::kResultFalse);
  EXPECT_EQ(view->onKeyDown(u'a', 0, 0), vst3::kResultFalse);
  EXPECT_EQ(view->onKeyUp(u'a', 0, 0), vst3::kResultFalse);
  EXPECT_EQ(view->onFocus(1), vst3::kResultFalse);

  void* obj = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(view->queryInterface(vst3::IParameterFinder::iid, &obj), vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  ASSERT_EQ(view->queryInterface(vst3::FUnknown::iid, &obj), vst3::kResultOk);
  EXPECT_EQ(obj, view.get());
  static_cast<vst3::FUnknown*>(obj)->release();
}

// The host's content scale: the size getSize answers follows it, limited to 1 ... 3; a
// closed view asks its frame for nothing (the host reads getSize before it opens one).
TEST(ModuleView, ContentScaleFactorThenGetSizeAnswersTheScaledSize)
{
  auto plugin = NewInstance();
  Ptr<vst3::IPlugView> view = Ptr<vst3::IPlugView>::adopt(plugin->controller()->createView("editor"));
  ASSERT_TRUE(view);
  const Ptr<vst3::IPlugViewContentScaleSupport> scaling = query<vst3::IPlugViewContentScaleSupport>(view.get());
  ASSERT_TRUE(scaling);
  auto frame = make_ref<hosting::PlugFrame>();
  // The frame records resize requests. It is set before the factors change so that a request made
  // by the closed view would be seen at the end of the test.
  ASSERT_EQ(view->setFrame(frame.get()), vst3::kResultOk);
  struct Case
  {
    float factor;
    vst3::tresult result;
    vst3::int32 width, height;
  };
  // The cases run in order on one view and build on each other. 5.0 is limited to 3, giving 3 x
  // 1158 = 3474, and the refused 0, NaN and -1 must keep that size; 0.5 is then raised to 1.
  // Fractions go up to a whole pixel: 1.5 x 155 = 232.5 gives 233, and 1.25 x 1158 = 1447.5 gives
  // 1448. Moving a refused case elsewhere changes the size it must expect.
  for (const Case c : {Case{2.0f, vst3::kResultOk, 2316, 310}, Case{1.5f, vst3::kResultOk, 1737, 233},
                       Case{3.0f, vst3::kResultOk, 3474, 465}, Case{5.0f, vst3::kResultOk, 3474, 465},
                       Case{0.0f, vst3::kInvalidArgument, 3474, 465},
                       Case{std::numeric_limits<float>::quiet_NaN(), vst3::kInvalidArgument, 3474, 465},
                       Case{-1.0f, vst3::kInvalidArgument, 3474, 465}, Case{0.5f, vst3::kResultOk, 1158, 155},
                       Case{1.25f, vst3::kResultOk, 1448, 194}, Case{1.0f, vst3::kResultOk, 1158, 155}}) {
    EXPECT_EQ(scaling->setContentScaleFactor(c.factor), c.result) << c.factor;
    vst3::ViewRect rect{1, 2, 3, 4};
    ASSERT_EQ(view->getSize(&rect), vst3::kResultOk);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, c.width) << c.factor;
    EXPECT_EQ(rect.bottom, c.height) << c.factor;
  }
  EXPECT_TRUE(frame->resizes().empty());
  EXPECT_EQ(view->setFrame(nullptr), vst3::kResultOk);
}

TEST(ModuleView, KeepsItsFrameWithAReferenceUntilToldOtherwise)
{
  auto plugin = NewInstance();
  auto frame = make_ref<hosting::PlugFrame>();
  // A plain pointer and not a Ptr, because the test itself has to drop the last reference before
  // its final check.
  vst3::IPlugView* view = plugin->controller()->createView("editor");
  ASSERT_EQ(view->setFrame(frame.get()), vst3::kResultOk);
  // One reference is the test's own and the other is the view's.
  EXPECT_EQ(frame->ref_count(), 2u);
  ASSERT_EQ(view->setFrame(nullptr), vst3::kResultOk);
  EXPECT_EQ(frame->ref_count(), 1u);
  ASSERT_EQ(view->setFrame(frame.get()), vst3::kResultOk);
  EXPECT_EQ(view->removed(), vst3::kResultOk);
  EXPECT_EQ(frame->ref_count(), 2u) << "removed keeps the frame for an attached that follows";
  EXPECT_EQ(view->removed(), vst3::kResultOk);
  EXPECT_EQ(frame->ref_count(), 2u);
  ASSERT_EQ(view->setFrame(frame.get()), vst3::kResultOk);
  EXPECT_EQ(frame->ref_count(), 2u) << "the same frame again holds one reference";
  view->release();  // a view destroyed with its frame set lets the frame go as well
  EXPECT_EQ(frame->ref_count(), 1u);
}

// ---- saved state

std::vector<std::uint8_t> LittleEndian(double v)
{
  // memcpy reads the bits of the double without breaking the aliasing rules. Shifting then yields
  // the lowest byte first whatever the byte order of the machine: 25.0 is 0x4039000000000000, so
  // the result is six zero bytes, then 0x39 and 0x40.
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  std::vector<std::uint8_t> b(8);
  for (int i = 0; i < 8; ++i) {
    b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  return b;
}

// An instance whose settings differ from preset 0 everywhere the test looks, bypass on.
std::unique_ptr<hosting::Plugin> EditedInstance()
{
  auto plugin = NewInstance();
  plugin->setup(48000, 256, hosting::Precision::Float64);
  plugin->queue_change(0, 0.5);    // Power 25 ms
  plugin->queue_change(3, 0.25);   // Threshold -30 dB
  plugin->queue_change(10, 0.75);  // Dry/Wet 0.75
  plugin->queue_change(kBypassParamId, 1.0);
  // Queued changes take effect only when a block is processed; without this call the instance
  // would be returned with its old values. The processing call in turn needs the setup at the top.
  EXPECT_EQ(plugin->process_block(0), vst3::kResultOk);
  return plugin;
}

TEST(ModuleState, ComponentAndControllerWriteTheSameBlob)
{
  auto plugin = EditedInstance();
  const auto component = plugin->component_state();
  const auto controller = plugin->controller_state();
  // 92 bytes are eleven values of 8 bytes plus 4 for bypass. A parameter's offset is its id times
  // 8, so Threshold with id 3 starts at 24 and Dry/Wet with id 10 at 80. The values are stored
  // plain and not normalized: 25.0 for Power, where the queued change was 0.5.
  ASSERT_EQ(component.size(), 92u);
  EXPECT_EQ(component, controller);
  EXPECT_EQ(std::vector<std::uint8_t>(component.begin(), component.begin() + 8), LittleEndian(25.0));
  EXPECT_EQ(std::vector<std::uint8_t>(component.begin() + 24, component.begin() + 32), LittleEndian(-30.0));
  EXPECT_EQ(std::vector<std::uint8_t>(component.begin() + 80, component.begin() + 88), LittleEndian(0.75));
  EXPECT_EQ(std::vector<std::uint8_t>(component.begin() + 88, component.end()),
            (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

enum class Route { Component, ControllerComponentState, Controller, Project };

void PrintTo(Route c, std::ostream* os)
{
  // Indexed by the enum's value, so the names must stay in the order of Route and a new route
  // needs a name here.
  static const char* names[] = {"component", "controller component state", "controller", "project"};
  *os << names[static_cast<int>(c)];
}

class ModuleStateRoundTrip : public ::testing::TestWithParam<Route>
{};

TEST_P(ModuleStateRoundTrip, RestoresEveryValueAndBypass)
{
  auto source = EditedInstance();
  const auto blob = source->component_state();
  // A fresh instance has other values and bypass off, so a route that restored nothing could not
  // pass.
  auto target = NewInstance();
  vst3::IComponent* comp = target->component();
  vst3::IEditController* ctrl = target->controller();
  auto stream = make_ref<MemoryStream>(blob);
  // One route per test run, because a read leaves the stream at its end. Project does not use this
  // stream; it goes through the project saved from the source.
  switch (GetParam()) {
    case Route::Component: ASSERT_EQ(comp->setState(stream.get()), vst3::kResultOk); break;
    case Route::ControllerComponentState: ASSERT_EQ(ctrl->setComponentState(stream.get()), vst3::kResultOk); break;
    case Route::Controller: ASSERT_EQ(ctrl->setState(stream.get()), vst3::kResultOk); break;
    case Route::Project: target->load_project(source->save_project()); break;
  }
  // Compared exactly and not within a tolerance: the state holds the full bits of each double, so
  // nothing may be lost on the way. The blob comparison at the end covers the stored plain values
  // in the same way.
  for (vst3::ParamID id = 0; id <= 10; ++id) {
    EXPECT_EQ(target->normalized(id), source->normalized(id)) << id;
  }
  EXPECT_EQ(target->normalized(kBypassParamId), 1.0);
  EXPECT_EQ(target->component_state(), blob);
}

INSTANTIATE_TEST_SUITE_P(Routes, ModuleStateRoundTrip,
                         ::testing::Values(Route::Component, Route::ControllerComponentState, Route::Controller,
                                           Route::Project));

TEST(ModuleState, AStreamThatDeliversNothingChangesNothing)
{
  // Edited values are used so that falling back to the preset would be noticed as well as reading
  // garbage.
  auto plugin = EditedInstance();
  const auto before = plugin->component_state();
  auto empty = make_ref<MemoryStream>();
  EXPECT_EQ(plugin->component()->setState(empty.get()), vst3::kResultFalse);
  EXPECT_EQ(plugin->controller()->setComponentState(empty.get()), vst3::kResultFalse);
  EXPECT_EQ(plugin->component_state(), before);
  EXPECT_EQ(plugin->normalized(kBypassParamId), 1.0);
}

// A host that loads the component and then hands the controller the same stream, not
// rewound: the second read finds nothing and keeps what the first loaded.
TEST(ModuleState, SecondReaderOfAnExhaustedStreamKeepsTheLoadedValues)
{
  auto source = EditedInstance();
  const auto blob = source->component_state();
  auto target = NewInstance();
  auto stream = make_ref<MemoryStream>(blob);
  // This read takes the whole blob and leaves the position at the end, which is what the next call
  // finds.
  ASSERT_EQ(target->component()->setState(stream.get()), vst3::kResultOk);
  EXPECT_EQ(target->controller()->setState(stream.get()), vst3::kResultFalse);
  EXPECT_EQ(target->component_state(), blob);
}

// A host stream that stops taking bytes (a full disk, a quota): getState says so instead of
// answering Ok over a cut blob, through both sides.
TEST(ModuleState, AStreamThatTakesTooFewBytesIsReported)
{
  auto plugin = EditedInstance();
  // 0 takes nothing, 40 stops after five whole values, and 91 is a single byte short, inside the
  // bypass field. Each call gets a new stream because a write uses up the capacity.
  for (const std::int64_t capacity : {0, 40, 91}) {
    auto component = make_ref<MemoryStream>();
    component->set_write_capacity(capacity);
    EXPECT_EQ(plugin->component()->getState(component.get()), vst3::kResultFalse) << capacity;
    auto controller = make_ref<MemoryStream>();
    controller->set_write_capacity(capacity);
    EXPECT_EQ(plugin->controller()->getState(controller.get()), vst3::kResultFalse) << capacity;
  }
  auto exact = make_ref<MemoryStream>();
  // Exactly the size of the state, the smallest capacity that must succeed. With 91 above, this
  // fixes the limit from both sides.
  exact->set_write_capacity(92);
  EXPECT_EQ(plugin->controller()->getState(exact.get()), vst3::kResultOk);
  EXPECT_EQ(exact->bytes(), plugin->component_state());
}

// A host stream whose write answers `answer` while reporting every byte as written (a
// stream over a file whose flush failed, say). Anything but kResultOk is a failure.
class AnsweringStream final : public hosting::RefCounted<vst3::IBStream>
{
public:
  explicit AnsweringStream(vst3::tresult answer) : answer(answer) {}
  vst3::tresult ABI_CALL read(void*, vst3::int32, vst3::int32* done) override
  {
    // The count pointer is optional in IBStream, so a caller may pass null.
    if (done != nullptr) {
      *done = 0;
    }
    return vst3::kResultFalse;
  }
  vst3::tresult ABI_CALL write(void*, vst3::int32 size, vst3::int32* done) override
  {
    // Claims a full write whatever the answer is, so a caller that compares only the byte count
    // would take the failure for success.
    if (done != nullptr) {
      *done = size;
    }
    return answer;
  }
  vst3::tresult ABI_CALL seek(vst3::int64, vst3::int32, vst3::int64*) override { return vst3::kResultFalse; }
  vst3::tresult ABI_CALL tell(vst3::int64*) override { return vst3::kResultFalse; }

private:
  vst3::tresult answer;
};

class ModuleStateWriteAnswer : public ::testing::TestWithParam<vst3::tresult>
{};

TEST_P(ModuleStateWriteAnswer, AnErrorWithAFullCountIsAFailure)
{
  auto plugin = NewInstance();
  auto component = make_ref<AnsweringStream>(GetParam());
  // The stream's own error is not passed on: a write that answers kOutOfMemory, for example, still
  // comes out of getState as kResultFalse, on the component and on the controller side.
  EXPECT_EQ(plugin->component()->getState(component.get()), vst3::kResultFalse);
  auto controller = make_ref<AnsweringStream>(GetParam());
  EXPECT_EQ(plugin->controller()->getState(controller.get()), vst3::kResultFalse);
}

// kResultOk is left out because it is the one answer that means success.
INSTANTIATE_TEST_SUITE_P(Answers, ModuleStateWriteAnswer,
                         ::testing::Values(vst3::kResultFalse, vst3::kInvalidArgument, vst3::kNotImplemented,
                                           vst3::kInternalError, vst3::kOutOfMemory, vst3::kNoInterface));

// A missing stream is a caller's error and gets kInvalidArgument, which keeps it apart from the
// kResultFalse given for a stream that exists but delivers or takes too little.
TEST(ModuleState, NullStreamsAreRefused)
{
  auto plugin = NewInstance();
  EXPECT_EQ(plugin->component()->getState(nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(plugin->component()->setState(nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(plugin->controller()->setComponentState(nullptr), vst3::kInvalidArgument);
}

}  // namespace
}  // namespace Vexa::test
