/*
 * Splits the control's rectangle into a bitmap frame at the top and a text strip at the bottom,
 * then uses the same split for painting and for clicks. Paint picks the frame from the knob's
 * value and prints the host's text for the parameter, while MouseDown sends clicks on the strip to
 * value entry and others to the drag code.
 */
#include "plugin/knob_multi_control_text.h"

#include "gui/canvas.h"
#include "gui/graphics.h"

#include <utility>

namespace Vexa {

namespace {

constexpr std::int32_t kTextHeight = 20;  // rows of the value text at the control's bottom

}  // namespace

IKnobMultiControlText::IKnobMultiControlText(gui::EditorHost& host, const gui::PixelRect& rect, std::int32_t paramIdx,
                                             const gui::BitmapStrip& strip, const gui::TextStyle& style,
                                             std::string unit)
  : gui::IKnobControl(host, rect, paramIdx, gui::Direction::Vertical, 4.0),
    bitmap(strip),
    unit(std::move(unit))
{
  textStyle = style;
  textRect = {rect.left, rect.bottom - kTextHeight, rect.right, rect.bottom};
  // A strip reporting no frames counts as one, which avoids a division by zero; 2880 rows in 60
  // frames give a 48-row image.
  const std::int32_t frames = bitmap.frames < 1 ? 1 : bitmap.frames;
  imageRect = {rect.left, rect.top, rect.left + bitmap.width, rect.top + bitmap.height / frames};
  valueEntryDisabled = false;
}

IKnobMultiControlText::~IKnobMultiControlText() = default;

void IKnobMultiControlText::MouseDown(std::int32_t x, std::int32_t y, const gui::MouseMods& mods)
{
  if (!textRect.IsZero() && textRect.Contains(x, y)) {
    // A click on the text ends here even when entry is not possible, so it never reaches the drag
    // code.
    if (paramIdx >= 0 && !valueEntryDisabled && surface) {
      surface->OpenValueEntry(this, paramIdx, textRect);
      redrawRequested = true;
    }
    return;
  }
  MouseDrag(x, y, 0, 0, mods);
}

std::string IKnobMultiControlText::ValueText() const
{
  std::string text = host->ParamDisplayText(paramIdx, host->ParamValue(paramIdx));
  if (!text.empty() && !unit.empty()) {
    text += " " + unit;
  }
  return text;
}

bool IKnobMultiControlText::Paint(gui::IGraphics& surface)
{
  surface.DrawBitmapFrame(bitmap, imageRect, gui::FrameForValue(bitmap.frames, value), blend);
  const std::string text = ValueText();
  if (text.empty()) {
    return true;
  }
  // MouseDown tests clicks against textRect, so the drawing call gets a copy.
  gui::PixelRect where = textRect;
  return surface.DrawTextInRect(textStyle, text, where, false);
}

}  // namespace Vexa
