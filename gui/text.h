#pragma once
// One-line text drawn with FreeType from the module's embedded face (the font file handed
// to UseEmbeddedFiles, embedded_files.h). Every face name maps to that face; installed
// fonts are never used. Fonts are kept in a module-wide cache keyed by face name, size,
// orientation, style and quality, and each font keeps the glyphs it has rendered.
// Thread-safe.

#include "gui/canvas.h"
#include "gui/types.h"

#include <string_view>

namespace Vexa::gui {

/// Where `text` would go for `style` in `rect`: one line whose cell is style.size pixels
/// tall (limited to 1 ... 512), starting at rect.top, placed horizontally by style.align
/// (near: at rect.left; centre: left + floor((W - text width) / 2); far: ending at
/// rect.right). Not limited to rect. Width is the sum of the glyph advances. An empty
/// rectangle at the aligned start when the text is empty or no font can be had.
PixelRect MeasureText(const TextStyle& style, std::string_view text, const PixelRect& rect);

/// Draws `text` (UTF-8, one line) in style.color as MeasureText places it, clipped to
/// the canvas's clip only. A non-zero style.orientation turns the line counter-clockwise
/// about its aligned start point; italic slants the glyphs. Returns false, drawing
/// nothing, when the embedded face cannot be loaded.
bool DrawText(Canvas& canvas, const TextStyle& style, std::string_view text, const PixelRect& rect);

}  // namespace Vexa::gui
