#pragma once
// A bitmap on the surface: the background picture, or a strip whose frame follows a value.

#include "gui/control.h"

namespace Vexa::gui {

class IBitmapControl : public IControl
{
public:
  /// The rectangle is one frame of `strip` with its top-left at (x, y); drawn with
  /// `method` at weight 1.0. `paramIdx` -1: bound to no parameter.
  IBitmapControl(EditorHost& host, std::int32_t x, std::int32_t y, std::int32_t paramIdx, const BitmapStrip& strip,
                 BlendMode::Method method = BlendMode::kNormal);

  /// Frame FrameForValue(N, value) (frame 1 for a one-frame strip).
  bool Paint(IGraphics& surface) override;

  const BitmapStrip& Bitmap() const { return bitmap; }

protected:
  BitmapStrip bitmap;
};

}  // namespace Vexa::gui
