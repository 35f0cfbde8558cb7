#pragma once
// Knobs: IKnobControl turns mouse drags and wheel steps into value changes;
// IKnobMultiControl draws one frame of a bitmap strip for its value.

#include "gui/control.h"

namespace Vexa::gui {

enum class Direction : std::int32_t { Horizontal = 0, Vertical = 1 };

class IKnobControl : public IControl
{
public:
  /// `gearing` > 0: drag pixels across the control per whole range, divided by its size.
  IKnobControl(EditorHost& host, const PixelRect& rect, std::int32_t paramIdx = -1,
               Direction direction = Direction::Vertical, double gearing = 4.0);

  /// Vertical: value += dy / (top - bottom) / g (moving up raises it); horizontal:
  /// value += dx / (right - left) / g. g = gearing, times 10 with Control or Shift held.
  /// Then MarkDirty(true), which limits the value and hands it to the plug-in.
  void MouseDrag(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy, const MouseMods& mods) override;
  /// value += 0.01 per notch (0.001 with Control or Shift), then MarkDirty(true).
  void MouseWheel(std::int32_t x, std::int32_t y, const MouseMods& mods, std::int32_t notches) override;

  Direction GetDirection() const { return direction; }
  double Gearing() const { return gearing; }

protected:
  Direction direction;
  double gearing;
};

class IKnobMultiControl : public IKnobControl
{
public:
  /// The control rectangle is one frame of `strip` with its top-left at (x, y).
  IKnobMultiControl(EditorHost& host, std::int32_t x, std::int32_t y, std::int32_t paramIdx, const BitmapStrip& strip,
                    Direction direction = Direction::Vertical, double gearing = 4.0);

  /// Frame FrameForValue(N, value) at the control rectangle with the control's blend.
  bool Paint(IGraphics& surface) override;

  const BitmapStrip& Bitmap() const { return bitmap; }

protected:
  BitmapStrip bitmap;
};

}  // namespace Vexa::gui
