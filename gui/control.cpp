/*
 * Keeps a control's value, redraw flags and bound parameter in step. After the first sync, a
 * double click, typed entry or parameter change stores the new value and calls MarkDirty, which
 * limits it and, for changes made in the editor, hands it to the host.
 */
#include "gui/control.h"

namespace Vexa::gui {

IControl::IControl(EditorHost& host, const PixelRect& rect, std::int32_t paramIdx, BlendMode blend)
  : host(&host),
    rect(rect),
    targetRect(rect),
    paramIdx(paramIdx),
    blend(blend)
{}

IControl::~IControl() = default;

void IControl::MouseDown(std::int32_t, std::int32_t, const MouseMods&) {}

void IControl::MouseUp(std::int32_t, std::int32_t, const MouseMods&) {}

void IControl::MouseDrag(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const MouseMods&) {}

void IControl::MouseDoubleClick(std::int32_t, std::int32_t, const MouseMods&)
{
  if (defaultValue >= 0) {
    value = defaultValue;
    MarkDirty(true);
  }
}

void IControl::MouseWheel(std::int32_t, std::int32_t, const MouseMods&, std::int32_t) {}

bool IControl::KeyDown(std::int32_t, std::int32_t, std::int32_t) { return false; }

void IControl::MouseOver(std::int32_t, std::int32_t, const MouseMods&) {}

void IControl::MouseOut() {}

bool IControl::Paint(IGraphics&) { return true; }

void IControl::SyncValueFromParameter(double normalized)
{
  // A negative default means no sync has happened yet, so this first value also becomes what a
  // double click restores.
  if (defaultValue < 0) {
    value = defaultValue = normalized;
  } else if (normalized != value) {
    value = normalized;
    // No push, because the value came from the parameter and would only be sent back.
    MarkDirty(false);
    redrawRequested = true;
  }
}

void IControl::SetValueFromEntry(double normalized)
{
  // A NaN compares unequal to everything, so it gets through here and MarkDirty turns it into
  // clampLo.
  if (normalized != value) {
    value = normalized;
    MarkDirty(true);
    redrawRequested = true;
  }
}

void IControl::SetHidden(bool hide)
{
  hidden = hide;
  MarkDirty(false);
}

void IControl::SetGrayed(bool gray)
{
  grayed = gray;
  blend.weight = gray ? 0.25 : 1.0;
  MarkDirty(false);
}

bool IControl::HitTest(std::int32_t x, std::int32_t y) const
{
  return !targetRect.IsZero() && targetRect.Contains(x, y);
}

void IControl::MarkDirty(bool push)
{
  if (!(value >= clampLo)) {
    value = clampLo;  // also a NaN
  } else if (value > clampHi) {
    value = clampHi;
  }
  dirty = true;
  if (push && paramIdx >= 0) {
    host->SetParameterFromEditor(paramIdx, value);
  }
}

void IControl::MarkClean()
{
  // A pending request keeps the control dirty for one more paint; the next call then clears it.
  dirty = redrawRequested;
  redrawRequested = false;
}

bool IControl::NeedsRedraw() const { return dirty; }

void IControl::SyncAuxValue(std::int32_t, double) {}

}  // namespace Vexa::gui
