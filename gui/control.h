#pragma once
// The base of every editor control: a rectangle on the surface, an optional parameter it
// is bound to, a normalised value in [0, 1], a remembered default and redraw flags.
// Controls reach the plug-in only through EditorHost. All calls come from the surface,
// on the editor's thread, with the surface's lock held.

#include "gui/editor_host.h"
#include "gui/types.h"

#include <cstdint>

namespace Vexa::gui {

class IGraphics;

class IControl
{
public:
  /// `rect` is also the target rectangle for hit tests. `paramIdx` < 0: bound to no
  /// parameter. Starts with value 0, default -1 (until the first sync), limits [0, 1],
  /// marked dirty, value entry disabled.
  IControl(EditorHost& host, const PixelRect& rect, std::int32_t paramIdx = -1, BlendMode blend = {});
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // The operations the surface calls, in this order. The defaults do what is stated.
  virtual ~IControl();
  /// A button press on the control (never the right button of a bound control). Nothing.
  virtual void MouseDown(std::int32_t x, std::int32_t y, const MouseMods& mods);
  /// The release of the press. Nothing.
  virtual void MouseUp(std::int32_t x, std::int32_t y, const MouseMods& mods);
  /// The pointer moved by (dx, dy) pixels (y down) while pressed. Nothing.
  virtual void MouseDrag(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy, const MouseMods& mods);
  /// If the remembered default is >= 0, the value becomes it, then MarkDirty(true).
  virtual void MouseDoubleClick(std::int32_t x, std::int32_t y, const MouseMods& mods);
  /// `notches` wheel steps, positive away from the user. Nothing.
  virtual void MouseWheel(std::int32_t x, std::int32_t y, const MouseMods& mods, std::int32_t notches);
  /// A key (gui::Key code) while the pointer is over the control. Returns whether it was
  /// used: false.
  virtual bool KeyDown(std::int32_t x, std::int32_t y, std::int32_t key);
  /// The pointer moves over the control without a button. Nothing.
  virtual void MouseOver(std::int32_t x, std::int32_t y, const MouseMods& mods);
  /// The pointer left the control. Nothing.
  virtual void MouseOut();
  /// Draws the control with the surface's drawing calls; returns whether it drew. Nothing,
  /// true.
  virtual bool Paint(IGraphics& surface);
  /// The bound parameter now has normalised value `normalized`. The first call (default
  /// still negative) sets value and default, without a redraw mark; later ones, when the
  /// value differs: value, MarkDirty(false), and a redraw request.
  virtual void SyncValueFromParameter(double normalized);
  /// A confirmed value-entry text, normalised. If it differs from the value: value,
  /// MarkDirty(true), and a redraw request.
  virtual void SetValueFromEntry(double normalized);
  /// A hidden control is neither drawn nor hit; its area is redrawn.
  virtual void SetHidden(bool hide);
  /// A grayed control is drawn at blend weight 0.25 (else 1.0) and is not hit.
  virtual void SetGrayed(bool gray);
  /// The target rectangle is not all zero and holds (x, y).
  virtual bool HitTest(std::int32_t x, std::int32_t y) const;
  /// Limits the value to [clampLo, clampHi] (a NaN becomes clampLo), marks the control
  /// dirty and, with `push` and a parameter bound, hands the value to the plug-in
  /// (EditorHost::SetParameterFromEditor).
  virtual void MarkDirty(bool push = true);
  /// After a paint: dirty takes the state of the redraw request, which is cleared.
  virtual void MarkClean();
  /// The dirty flag.
  virtual bool NeedsRedraw() const;
  /// Auxiliary parameters are not used by this editor. Nothing.
  virtual void SyncAuxValue(std::int32_t auxIdx, double value);

  std::int32_t ParamIdx() const { return paramIdx; }
  double Value() const { return value; }
  /// Sets the value without any mark or push (for building and tests).
  void SetValue(double normalized) { value = normalized; }
  double DefaultValue() const { return defaultValue; }
  const PixelRect& Rect() const { return rect; }
  const PixelRect& TargetRect() const { return targetRect; }
  void SetTargetRect(const PixelRect& r) { targetRect = r; }
  const BlendMode& Blend() const { return blend; }
  const TextStyle& Style() const { return textStyle; }
  void SetTextStyle(const TextStyle& style) { textStyle = style; }
  bool IsHidden() const { return hidden; }
  bool IsGrayed() const { return grayed; }
  bool ValueEntryEnabled() const { return !valueEntryDisabled; }
  void SetValueEntryEnabled(bool on) { valueEntryDisabled = !on; }
  bool DoubleClickAsSingleClick() const { return doubleClickAsSingleClick; }
  void SetDoubleClickAsSingleClick(bool on) { doubleClickAsSingleClick = on; }
  /// The surface that owns the control; null before IGraphics::AddControl.
  IGraphics* Surface() const { return surface; }

protected:
  EditorHost* host;              // not owned; outlives the control
  IGraphics* surface = nullptr;  // set when a surface takes the control
  PixelRect rect;                // where the control draws
  PixelRect targetRect;          // where it is hit
  std::int32_t paramIdx;
  double value = 0;          // normalised
  double defaultValue = -1;  // normalised; -1 until the first sync from the parameter
  double clampLo = 0;
  double clampHi = 1;
  BlendMode blend;
  TextStyle textStyle;
  bool dirty = true;
  bool hidden = false;
  bool grayed = false;
  bool redrawRequested = false;
  bool valueEntryDisabled = true;
  bool doubleClickAsSingleClick = false;

private:
  friend class IGraphics;
};

}  // namespace Vexa::gui
