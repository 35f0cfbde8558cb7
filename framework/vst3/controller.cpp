// The edit controller, its second version and the unit information of PluginInstance.

#include "framework/vst3/abi_guard.h"
#include "framework/vst3/instance.h"
#include "framework/vst3/view.h"
#include "framework/vst3/vst3_convert.h"

#include <cstring>
#include <string>

namespace Vexa {

// ---- IEditController

vst3::int32 PluginInstance::getParameterCount()
{
  // The first argument is the answer given when the body throws, so the host then sees a plug-in
  // without parameters.
  return GuardedValue<vst3::int32>(0, [&] { return plug->GetParameterCount(); });
}

vst3::tresult PluginInstance::getParameterInfo(vst3::int32 index, vst3::ParameterInfo* info)
{
  return Guarded([&] {
    if (info == nullptr) {
      return vst3::kInvalidArgument;
    }
    // The plug-in fills the framework's own record, and ToAbi converts it only after Ok, so a
    // refused index leaves the host's structure untouched.
    HostParamInfo p;
    const HostResult result = plug->GetParameterInfo(index, p);
    if (result != HostResult::Ok) {
      return ToResult(result);
    }
    ToAbi(p, *info);
    return vst3::kResultOk;
  });
}

vst3::tresult PluginInstance::getParamStringByValue(vst3::ParamID id, vst3::ParamValue value, vst3::char16* text)
{
  return Guarded([&] {
    if (text == nullptr) {
      return vst3::kInvalidArgument;
    }
    std::u16string out;
    const HostResult result = plug->GetParamStringByValue(id, value, out);
    if (result == HostResult::Ok) {
      // The interface passes the text as a bare pointer, so the length of VST 3's String128 has to
      // be stated here; the host's buffer must hold 128 UTF-16 units.
      CopyUtf16(text, 128, out);
    }
    return ToResult(result);
  });
}

vst3::tresult PluginInstance::getParamValueByString(vst3::ParamID id, vst3::char16* text, vst3::ParamValue* value)
{
  return Guarded([&] {
    if (text == nullptr || value == nullptr) {
      return vst3::kInvalidArgument;
    }
    // Parsed into a local first, so the host's value changes only when the plug-in accepted the
    // text.
    double normalized = 0.0;
    const HostResult result = plug->GetParamValueByString(id, HostText(text), normalized);
    if (result == HostResult::Ok) {
      *value = normalized;
    }
    return ToResult(result);
  });
}

vst3::ParamValue PluginInstance::normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue value)
{
  // If the conversion throws, the input comes back unchanged: 0.5 in gives 0.5 out.
  return GuardedValue<double>(value, [&] { return plug->NormalizedParamToPlain(id, value); });
}

vst3::ParamValue PluginInstance::plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plain)
{
  // Uses the same fallback in the other direction, handing back the plain value it was given.
  return GuardedValue<double>(plain, [&] { return plug->PlainParamToNormalized(id, plain); });
}

vst3::ParamValue PluginInstance::getParamNormalized(vst3::ParamID id)
{
  return GuardedValue<double>(0.0, [&] { return plug->GetParamNormalized(id); });
}

vst3::tresult PluginInstance::setParamNormalized(vst3::ParamID id, vst3::ParamValue value)
{
  // A refusal by the plug-in is translated by ToResult, while an exception becomes kResultFalse
  // through Guarded.
  return Guarded([&] { return ToResult(plug->SetParamNormalized(id, value)); });
}

vst3::tresult PluginInstance::setComponentHandler(vst3::IComponentHandler* handler)
{
  return Guarded([&] {
    // The uncounted pointer from Handler() is only compared here, never called through. Setting
    // the same handler again, or null while none is kept, ends here without touching any
    // reference.
    if (handler == editSink.Handler()) {
      return vst3::kResultOk;
    }
    editSink.SetHandler(handler);
    // The plug-in is given the sink rather than the host's handler, so it needs no knowledge of
    // VST 3. The sink already holds the new handler when the plug-in gets it, and a null handler
    // takes the sink away from the plug-in.
    plug->SetHostEditSink(handler != nullptr ? &editSink : nullptr);
    return vst3::kResultOk;
  });
}

vst3::IPlugView* PluginInstance::createView(vst3::FIDString name)
{
  return GuardedValue<vst3::IPlugView*>(nullptr, [&]() -> vst3::IPlugView* {
    // VST 3 asks for the editor by this exact name; any other name gives no view. The null test
    // has to come first because strcmp can't take a null pointer.
    if (name == nullptr || std::strcmp(name, "editor") != 0) {
      return nullptr;
    }
    // Nothing here keeps the pointer: by the interface's convention the host owns the returned
    // view and releases it.
    return new EditorView(*this);
  });
}

// ---- IEditController2

vst3::tresult PluginInstance::setKnobMode(vst3::int32 /*mode*/)
{
  return vst3::kResultOk;  // accepted; the knobs keep their own mode
}

// Answers both a check and a real request the same way, so the host learns that there is no help
// to open.
vst3::tresult PluginInstance::openHelp(vst3::TBool /*onlyCheck*/) { return vst3::kResultFalse; }

vst3::tresult PluginInstance::openAboutBox(vst3::TBool /*onlyCheck*/) { return vst3::kResultFalse; }

// ---- IUnitInfo

vst3::int32 PluginInstance::getUnitCount()
{
  return GuardedValue<vst3::int32>(0, [&] { return plug->GetUnitCount(); });
}

vst3::tresult PluginInstance::getUnitInfo(vst3::int32 index, vst3::UnitInfo* info)
{
  return Guarded([&] {
    if (info == nullptr) {
      return vst3::kInvalidArgument;
    }
    // Follows the pattern of getParameterInfo: ask into a local record, convert only on success.
    HostUnitInfo unit;
    const HostResult result = plug->GetUnitInfo(index, unit);
    if (result != HostResult::Ok) {
      return ToResult(result);
    }
    ToAbi(unit, *info);
    return vst3::kResultOk;
  });
}

vst3::int32 PluginInstance::getProgramListCount()
{
  // A throw gives 0, which the host reads as no program lists.
  return GuardedValue<vst3::int32>(0, [&] { return plug->GetProgramListCount(); });
}

vst3::tresult PluginInstance::getProgramListInfo(vst3::int32 index, vst3::ProgramListInfo* info)
{
  return Guarded([&] {
    if (info == nullptr) {
      return vst3::kInvalidArgument;
    }
    // The host's structure is written only once the plug-in has accepted the index.
    HostProgramListInfo list;
    const HostResult result = plug->GetProgramListInfo(index, list);
    if (result != HostResult::Ok) {
      return ToResult(result);
    }
    ToAbi(list, *info);
    return vst3::kResultOk;
  });
}

vst3::tresult PluginInstance::getProgramName(vst3::ProgramListID listId, vst3::int32 index, vst3::char16* name)
{
  return Guarded([&] {
    if (name == nullptr) {
      return vst3::kInvalidArgument;
    }
    std::u16string text;
    const HostResult result = plug->GetProgramName(listId, index, text);
    if (result == HostResult::Ok) {
      // The same 128-unit buffer rule as in getParamStringByValue applies; on a refusal the host's
      // text is left as it was.
      CopyUtf16(name, 128, text);
    }
    return ToResult(result);
  });
}

vst3::tresult PluginInstance::getProgramInfo(vst3::ProgramListID, vst3::int32, vst3::CString, vst3::char16*)
{
  // No argument is looked at and the output text isn't written, so the host must go by the result
  // code.
  return vst3::kNotImplemented;
}

vst3::tresult PluginInstance::hasProgramPitchNames(vst3::ProgramListID, vst3::int32) { return vst3::kNotImplemented; }

vst3::tresult PluginInstance::getProgramPitchName(vst3::ProgramListID, vst3::int32, vst3::int16, vst3::char16*)
{
  return vst3::kNotImplemented;
}

vst3::UnitID PluginInstance::getSelectedUnit()
{
  // The fallback 0 is VST 3's root unit, so even a throw yields a valid unit id.
  return GuardedValue<vst3::UnitID>(0, [&] { return plug->GetSelectedUnit(); });
}

// Refused for every unit, so a host can't change through this call what getSelectedUnit reports.
vst3::tresult PluginInstance::selectUnit(vst3::UnitID) { return vst3::kNotImplemented; }

vst3::tresult PluginInstance::getUnitByBus(vst3::MediaType, vst3::BusDirection, vst3::int32, vst3::int32, vst3::UnitID*)
{
  // The output unit id is left unwritten.
  return vst3::kNotImplemented;
}

vst3::tresult PluginInstance::setUnitProgramData(vst3::int32, vst3::int32, vst3::IBStream*)
{
  // The stream is neither read nor kept, so its position and reference count don't change.
  return vst3::kNotImplemented;
}

}  // namespace Vexa
