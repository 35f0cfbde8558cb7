/*
 * Turns drag distances and wheel notches into changes of a control's value, and paints that value
 * as one frame of a bitmap strip. Both input handlers add their step to `value` without limiting
 * it and rely on the closing MarkDirty(true) for that.
 */
#include "gui/knob_control.h"

#include "gui/canvas.h"
#include "gui/graphics.h"

namespace Vexa::gui {

namespace {

constexpr double kFineFactor = 10.0;  // Control or Shift: drags and wheel ten times finer
constexpr double kWheelStep = 0.01;   // normalised change per notch

bool fine(const MouseMods& mods) { return mods.C || mods.S; }

}  // namespace

IKnobControl::IKnobControl(EditorHost& host, const PixelRect& rect, std::int32_t paramIdx, Direction direction,
                           double gearing)
  : IControl(host, rect, paramIdx),
    direction(direction),
    gearing(gearing)
{}

void IKnobControl::MouseDrag(std::int32_t, std::int32_t, std::int32_t dx, std::int32_t dy, const MouseMods& mods)
{
  // A larger divisor gives a smaller step, so the fine factor multiplies the gearing here but
  // divides the wheel step.
  const double g = fine(mods) ? gearing * kFineFactor : gearing;
  if (direction == Direction::Vertical) {
    if (rect.bottom != rect.top) {
      // With a height of 100 and gearing 4, dy = -20 gives -20 / -100 / 4 = +0.05. The check above
      // avoids dividing by a zero height.
      value += static_cast<double>(dy) / static_cast<double>(rect.top - rect.bottom) / g;
    }
  } else {
    if (rect.right != rect.left) {
      value += static_cast<double>(dx) / static_cast<double>(rect.right - rect.left) / g;
    }
  }
  MarkDirty(true);
}

void IKnobControl::MouseWheel(std::int32_t, std::int32_t, const MouseMods& mods, std::int32_t notches)
{
  const double step = fine(mods) ? kWheelStep / kFineFactor : kWheelStep;
  value += step * notches;
  MarkDirty(true);
}

IKnobMultiControl::IKnobMultiControl(EditorHost& host, std::int32_t x, std::int32_t y, std::int32_t paramIdx,
                                     const BitmapStrip& strip, Direction direction, double gearing)
  : IKnobControl(host, {x, y, x + strip.FrameWidth(), y + strip.FrameHeight()}, paramIdx, direction, gearing),
    bitmap(strip)
{}

bool IKnobMultiControl::Paint(IGraphics& surface)
{
  return surface.DrawBitmapFrame(bitmap, rect, FrameForValue(bitmap.frames, value), blend);
}

}  // namespace Vexa::gui
