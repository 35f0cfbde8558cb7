#pragma once
// One plug-in instance as the host sees it: a single object that is the component, the
// audio processor, the edit controller (both versions) and the unit information, around
// the plug-in object it owns. Every method only casts, checks, catches and forwards, to
// the plug-in's IPlugVST3 calls or to its ProcessingCall.
//
// Interfaces answered: FUnknown, IPluginBase, IComponent, IAudioProcessor,
// IEditController, IEditController2, IUnitInfo; everything else (IConnectionPoint
// included) is kNoInterface. Reference counted; a new instance has a count of 1, and every
// open view holds one more.
//
// Saved state: the component's getState / setState and the controller's getState /
// setState / setComponentState all carry the same blob (IPlugVST3::WriteState /
// ReadState), so a host may save and restore through either side.

#include "framework/iplug_vst3.h"
#include "framework/vst3/component_handler_sink.h"
#include "framework/vst3/module_object.h"
#include "framework/vst3/processing_call.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/stream.h"
#include "vst3/view.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Vexa {

class EditorView;

class PluginInstance final : public ModuleObject<vst3::IComponent, vst3::IAudioProcessor, vst3::IEditController,
                                                 vst3::IEditController2, vst3::IUnitInfo>
{
public:
  /// Takes `plugin` over; reference count 1.
  explicit PluginInstance(std::unique_ptr<IPlugVST3> plugin);
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  IPlugVST3& Plug() { return *plug; }
  ProcessingCall& Processing() { return processing; }

  // The view list. Views add and remove themselves; the first one is where the parameter
  // context menu opens. [main thread; AcquireFirstView also from the editor's thread]
  void AddView(EditorView* view);
  void RemoveView(EditorView* view);
  /// The first view of the list with a reference added for the caller, or null.
  vst3::IPlugView* AcquireFirstView();
  std::size_t ViewCount() const;

  // FUnknown: ModuleObject, IPluginBase answered by the component.

  // IPluginBase (component and controller alike)
  vst3::tresult ABI_CALL initialize(vst3::FUnknown* context) override;
  vst3::tresult ABI_CALL terminate() override;

  // IComponent
  vst3::tresult ABI_CALL getControllerClassId(char* cid) override;
  vst3::tresult ABI_CALL setIoMode(vst3::IoMode mode) override;
  vst3::int32 ABI_CALL getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
  vst3::tresult ABI_CALL getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                    vst3::BusInfo* bus) override;
  vst3::tresult ABI_CALL getRoutingInfo(vst3::RoutingInfo* in, vst3::RoutingInfo* out) override;
  vst3::tresult ABI_CALL activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                     vst3::TBool state) override;
  vst3::tresult ABI_CALL setActive(vst3::TBool state) override;
  // Component and controller state alike.
  vst3::tresult ABI_CALL setState(vst3::IBStream* state) override;
  vst3::tresult ABI_CALL getState(vst3::IBStream* state) override;

  // IAudioProcessor
  vst3::tresult ABI_CALL setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                            vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
  vst3::tresult ABI_CALL getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                           vst3::SpeakerArrangement* arr) override;
  vst3::tresult ABI_CALL canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
  vst3::uint32 ABI_CALL getLatencySamples() override;
  vst3::tresult ABI_CALL setupProcessing(vst3::ProcessSetup* setup) override;
  vst3::tresult ABI_CALL setProcessing(vst3::TBool state) override;
  vst3::tresult ABI_CALL process(vst3::ProcessData* data) override;
  vst3::uint32 ABI_CALL getTailSamples() override;

  // IEditController
  vst3::tresult ABI_CALL setComponentState(vst3::IBStream* state) override;
  vst3::int32 ABI_CALL getParameterCount() override;
  vst3::tresult ABI_CALL getParameterInfo(vst3::int32 index, vst3::ParameterInfo* info) override;
  vst3::tresult ABI_CALL getParamStringByValue(vst3::ParamID id, vst3::ParamValue value, vst3::char16* text) override;
  vst3::tresult ABI_CALL getParamValueByString(vst3::ParamID id, vst3::char16* text, vst3::ParamValue* value) override;
  vst3::ParamValue ABI_CALL normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue value) override;
  vst3::ParamValue ABI_CALL plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plain) override;
  vst3::ParamValue ABI_CALL getParamNormalized(vst3::ParamID id) override;
  vst3::tresult ABI_CALL setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
  vst3::tresult ABI_CALL setComponentHandler(vst3::IComponentHandler* handler) override;
  vst3::IPlugView* ABI_CALL createView(vst3::FIDString name) override;

  // IEditController2
  vst3::tresult ABI_CALL setKnobMode(vst3::int32 mode) override;
  vst3::tresult ABI_CALL openHelp(vst3::TBool onlyCheck) override;
  vst3::tresult ABI_CALL openAboutBox(vst3::TBool onlyCheck) override;

  // IUnitInfo
  vst3::int32 ABI_CALL getUnitCount() override;
  vst3::tresult ABI_CALL getUnitInfo(vst3::int32 index, vst3::UnitInfo* info) override;
  vst3::int32 ABI_CALL getProgramListCount() override;
  vst3::tresult ABI_CALL getProgramListInfo(vst3::int32 index, vst3::ProgramListInfo* info) override;
  vst3::tresult ABI_CALL getProgramName(vst3::ProgramListID listId, vst3::int32 index, vst3::char16* name) override;
  vst3::tresult ABI_CALL getProgramInfo(vst3::ProgramListID listId, vst3::int32 index, vst3::CString attributeId,
                                        vst3::char16* value) override;
  vst3::tresult ABI_CALL hasProgramPitchNames(vst3::ProgramListID listId, vst3::int32 index) override;
  vst3::tresult ABI_CALL getProgramPitchName(vst3::ProgramListID listId, vst3::int32 index, vst3::int16 pitch,
                                             vst3::char16* name) override;
  vst3::UnitID ABI_CALL getSelectedUnit() override;
  vst3::tresult ABI_CALL selectUnit(vst3::UnitID id) override;
  vst3::tresult ABI_CALL getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 busIndex,
                                      vst3::int32 channel, vst3::UnitID* unitId) override;
  vst3::tresult ABI_CALL setUnitProgramData(vst3::int32 listOrUnitId, vst3::int32 programIndex,
                                            vst3::IBStream* data) override;

private:
  ~PluginInstance() override;  // through release only

  /// IPluginBase, which the component and the controller share: the component's.
  void* ExtraInterface(const char* id) noexcept override;

  vst3::tresult ReadStateFrom(vst3::IBStream* state);

  std::unique_ptr<IPlugVST3> plug;
  ProcessingCall processing;              // bound to *plug; goes before it
  ComponentHandlerSink editSink;          // installed on *plug while a handler is kept
  vst3::FUnknown* hostContext = nullptr;  // one reference held between initialize and terminate
  mutable std::mutex viewsMutex;
  std::vector<EditorView*> views;  // not owned: each view holds a reference on this instance
};

}  // namespace Vexa
