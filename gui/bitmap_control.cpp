/*
 * Gives a control the size of one strip frame and, when painting, turns its current value into the
 * frame number the surface is asked to draw.
 */
#include "gui/bitmap_control.h"

#include "gui/canvas.h"
#include "gui/graphics.h"

namespace Vexa::gui {

IBitmapControl::IBitmapControl(EditorHost& host, std::int32_t x, std::int32_t y, std::int32_t paramIdx,
                               const BitmapStrip& strip, BlendMode::Method method)
  : IControl(host, {x, y, x + strip.FrameWidth(), y + strip.FrameHeight()}, paramIdx, BlendMode{method, 1.0}),
    bitmap(strip)
{}

bool IBitmapControl::Paint(IGraphics& surface)
{
  return surface.DrawBitmapFrame(bitmap, rect, FrameForValue(bitmap.frames, value), blend);
}

}  // namespace Vexa::gui
