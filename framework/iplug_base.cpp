/*
 * Holds the parameter values that the host, the presets, saved states and the editor all read or
 * change. Bulk loads go through UnserializeParams, which clamps the values and then runs
 * ParameterChanged; recalling a preset also refreshes the editor afterwards. An editor edit goes
 * the other way: it is stored, reported to the host edit sink and then passed to ParameterChanged.
 * The re-entrant lock covers these value changes, while the bypass state, process mode, current
 * preset and sink pointer are atomics that need no lock.
 */
#include "framework/iplug_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Vexa {

IPlugBase::IPlugBase(const PluginConfig& cfg)
  : config(cfg),
    params(static_cast<std::size_t>(std::max(cfg.nParams, 0))),
    presets(static_cast<std::size_t>(std::max(cfg.nPresets, 0))),
    channelIOs(ParseChannelIO(cfg.channelIO)),
    sampleRate(cfg.initialSampleRate)
{
  // The two maxima are taken separately and may come from different pairs: 1 in, 2 out together
  // with 2 in, 1 out gives 2 and 2.
  for (const ChannelIO& io : channelIOs) {
    nInChannels = std::max(nInChannels, io.nIn);
    nOutChannels = std::max(nOutChannels, io.nOut);
  }
  layout = {nInChannels, nOutChannels, NAuxChannels()};
}

IPlugBase::~IPlugBase() = default;

void IPlugBase::PrepareForPlayback() {}

void IPlugBase::ParameterChanged(std::int32_t /*index*/) {}

void IPlugBase::ProcessBlock(double** /*inputs*/, double** /*outputs*/, std::int32_t /*frames*/) {}

void IPlugBase::FinishBackgroundWork() {}

void IPlugBase::ProcessBuses(const BlockBuses& block) { ProcessBlock(block.inputs, block.outputs, block.frames); }

PluginParam* IPlugBase::GetParam(std::int32_t index)
{
  return index >= 0 && index < NParams() ? &params[static_cast<std::size_t>(index)] : nullptr;
}

const PluginParam* IPlugBase::GetParam(std::int32_t index) const
{
  return index >= 0 && index < NParams() ? &params[static_cast<std::size_t>(index)] : nullptr;
}

const PresetSlot* IPlugBase::GetPresetSlot(std::int32_t index) const
{
  return index >= 0 && index < NPresets() ? &presets[static_cast<std::size_t>(index)] : nullptr;
}

bool IPlugBase::AddFactoryPreset(const char* name, std::initializer_list<double> values)
{
  // Checked before a slot is touched, so a wrong count leaves no half-filled preset behind.
  if (values.size() != params.size()) {
    return false;
  }
  for (PresetSlot& slot : presets) {
    if (slot.filled) {
      continue;
    }
    slot.filled = true;
    std::snprintf(slot.name, sizeof slot.name, "%s", name ? name : "");
    for (double v : values) {
      slot.values.AppendDouble(v);
    }
    return true;
  }
  return false;
}

bool IPlugBase::RecallPreset(std::int32_t index)
{
  if (index < 0 || index >= NPresets()) {
    return false;
  }
  // The result is -1 when the slot holds too few values, and 0 when the plug-in has no parameters;
  // both count as a failed recall.
  if (UnserializeParams(presets[static_cast<std::size_t>(index)].values, 0) <= 0) {
    return false;
  }
  currentPreset.store(index, std::memory_order_relaxed);
  SyncEditorFromAllParameters();
  return true;
}

bool IPlugBase::SerializeParams(StateChunk& chunk)
{
  PluginLockGuard guard(lock);
  for (const PluginParam& p : params) {
    chunk.AppendDouble(p.value);
  }
  return chunk.Size() > 0;
}

std::int32_t IPlugBase::UnserializeParams(const StateChunk& chunk, std::int32_t startPos)
{
  PluginLockGuard guard(lock);
  // The sum is done in 64 bits so that a large startPos cannot overflow. Three parameters need 24
  // bytes, so from position 4 the chunk must hold at least 28. Testing this before the loop keeps
  // a short chunk from changing some of the parameters.
  const std::int64_t needed = static_cast<std::int64_t>(params.size()) * 8;
  if (startPos < 0 || static_cast<std::int64_t>(startPos) + needed > chunk.Size()) {
    return -1;
  }
  std::int32_t pos = startPos;
  for (PluginParam& p : params) {
    double v = 0.0;
    // The position moves on even when the value is then rejected, so the following parameters
    // still read their own bytes.
    pos = chunk.ReadDouble(&v, pos);
    // A NaN or an infinity from a saved state must never reach a filter.
    if (std::isfinite(v)) {
      p.value = v < p.min ? p.min : (v > p.max ? p.max : v);
    }
  }
  // A separate loop, so that each ParameterChanged call already sees the whole restored set and
  // not a mix of old and new values.
  for (std::int32_t i = 0; i < NParams(); ++i) {
    ParameterChanged(i);
  }
  return pos;
}

// The qualifier is needed: the member of the same name hides the namespace function.
bool IPlugBase::LegalIO(std::int32_t nIn, std::int32_t nOut) const { return Vexa::LegalIO(channelIOs, nIn, nOut); }

bool IPlugBase::AcceptsLayout(const ChannelLayout& proposed) const
{
  // Negative counts are refused first because LegalIO treats them as matching anything, and a
  // layout in force needs real counts.
  if (proposed.mainIn < 0 || proposed.mainOut < 0 || !LegalIO(proposed.mainIn, proposed.mainOut)) {
    return false;
  }
  if (!HasAuxInput()) {
    return proposed.aux == 0;
  }
  return proposed.aux >= config.auxInput.minChannels && proposed.aux <= config.auxInput.maxChannels;
}

bool IPlugBase::SetLayout(const ChannelLayout& proposed)
{
  if (!AcceptsLayout(proposed)) {
    return false;
  }
  layout = proposed;
  return true;
}

void IPlugBase::AttachEditor(std::unique_ptr<gui::EditorAttachment> newEditor)
{
  PluginLockGuard guard(lock);
  if (newEditor) {
    for (std::int32_t i = 0; i < NParams(); ++i) {
      // The controls are set before the editor is kept, under the same lock, so no locked value
      // change can fall between the two steps and be missed.
      newEditor->SetParameterFromPlug(i, params[static_cast<std::size_t>(i)].GetNormalized());
    }
  }
  // Replaces and destroys any earlier editor; a null argument therefore just removes it.
  editor = std::move(newEditor);
}

void IPlugBase::DetachEditor()
{
  PluginLockGuard guard(lock);
  editor.reset();
}

void IPlugBase::SyncEditorFromParameter(std::int32_t index)
{
  const PluginParam* p = GetParam(index);
  if (editor && p) {
    editor->SetParameterFromPlug(index, p->GetNormalized());
  }
}

void IPlugBase::SyncEditorFromAllParameters()
{
  for (std::int32_t i = 0; i < NParams(); ++i) {
    SyncEditorFromParameter(i);
  }
}

void IPlugBase::SetParameterFromEditor(std::int32_t index, double normalized)
{
  PluginParam* p = GetParam(index);
  // Refusing NaN and infinities here keeps them from the parameter, the host and ParameterChanged
  // alike.
  if (!p || !std::isfinite(normalized)) {
    return;
  }
  PluginLockGuard guard(lock);
  p->SetFromNormalized(normalized);
  // The pointer is loaded once, so the test and the call use the same sink even if another thread
  // resets it in between. The sink runs with the lock held and gets the value as passed in, not
  // one read back from the parameter.
  if (HostEditSink* sink = GetHostEditSink()) {
    sink->performEdit(static_cast<std::uint32_t>(index), normalized);
  }
  ParameterChanged(index);
}

void IPlugBase::BeginInformHostOfParamChange(std::int32_t index)
{
  HostEditSink* sink = GetHostEditSink();
  // The index is checked as well, so the host gets no edit for an id that is not a plug-in
  // parameter.
  if (sink && GetParam(index)) {
    sink->beginEdit(static_cast<std::uint32_t>(index));
  }
}

void IPlugBase::EndInformHostOfParamChange(std::int32_t index)
{
  HostEditSink* sink = GetHostEditSink();
  if (sink && GetParam(index)) {
    sink->endEdit(static_cast<std::uint32_t>(index));
  }
}

bool IPlugBase::PopupHostContextMenuForParam(std::int32_t index, std::int32_t x, std::int32_t y)
{
  HostEditSink* sink = GetHostEditSink();
  if (!sink || !GetParam(index)) {
    return false;
  }
  return sink->popupContextMenu(static_cast<std::uint32_t>(index), x, y);
}

std::string IPlugBase::ParamDisplayText(std::int32_t index, double plain) const
{
  const PluginParam* p = GetParam(index);
  return p ? p->DisplayTextForHost(plain, false, true) : std::string();
}

double IPlugBase::ParamValue(std::int32_t index) const
{
  const PluginParam* p = GetParam(index);
  if (!p) {
    return 0.0;
  }
  // The editor paints on its own thread while the processing call writes values under the
  // lock. The surface never waits for the editor thread, so waiting here cannot deadlock.
  PluginLockGuard guard(const_cast<PluginLock&>(lock));
  return p->value;
}

double IPlugBase::ParamMin(std::int32_t index) const
{
  const PluginParam* p = GetParam(index);
  return p ? p->min : 0.0;
}

double IPlugBase::ParamMax(std::int32_t index) const
{
  const PluginParam* p = GetParam(index);
  return p ? p->max : 0.0;
}

double IPlugBase::ParamPlainToNormalized(std::int32_t index, double plain) const
{
  const PluginParam* p = GetParam(index);
  return p ? p->PlainToNormalized(plain) : 0.0;
}

}  // namespace Vexa
