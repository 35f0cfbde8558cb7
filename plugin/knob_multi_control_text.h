#pragma once
// A knob drawn as one frame of a bitmap strip, with the parameter's value printed under it
// followed by a unit. Drags and the wheel change the value as on a plain knob; a click on
// the value text opens the surface's value-entry field for typing a value.

#include "gui/knob_control.h"

#include <cstdint>
#include <string>

namespace Vexa {

class IKnobMultiControlText : public gui::IKnobControl
{
public:
  /// `rect` holds the frame at its top (imageRect: left, top, left + strip width,
  /// top + strip height / frames) and the text in its bottom 20 rows (textRect: left,
  /// bottom - 20, right, bottom). `paramIdx` must name an existing parameter; `unit`
  /// empty for none. Vertical drags, gearing 4.0, value entry enabled.
  IKnobMultiControlText(gui::EditorHost& host, const gui::PixelRect& rect, std::int32_t paramIdx,
                        const gui::BitmapStrip& strip, const gui::TextStyle& style, std::string unit);
  ~IKnobMultiControlText() override;

  /// In textRect (when not all zero): opens the value-entry field over it, when bound and
  /// entry is enabled, and requests a redraw; the value does not change. Elsewhere:
  /// MouseDrag(x, y, 0, 0, mods), which hands the unchanged value to the plug-in again.
  void MouseDown(std::int32_t x, std::int32_t y, const gui::MouseMods& mods) override;
  /// Frame FrameForValue(N, value) in imageRect, then the display text of the parameter's
  /// plain value (plus " " and the unit when there is one) in textRect. Returns true
  /// without text when the display text is empty, else whether the text was drawn.
  bool Paint(gui::IGraphics& surface) override;

  const gui::PixelRect& TextRect() const { return textRect; }
  const gui::PixelRect& ImageRect() const { return imageRect; }
  const gui::BitmapStrip& Bitmap() const { return bitmap; }
  const std::string& Unit() const { return unit; }
  /// The text Paint draws: display text, then " " and the unit when not empty.
  std::string ValueText() const;

private:
  gui::PixelRect textRect;
  gui::PixelRect imageRect;
  gui::BitmapStrip bitmap;
  std::string unit;
};

}  // namespace Vexa
