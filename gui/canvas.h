#pragma once
// Pixel-level drawing on a block of 0xAARRGGBB memory: blending, frames of bitmap strips,
// filled rectangles and coverage masks (glyphs). Everything is clipped to the canvas's
// clip rectangle, which lies inside the memory.

#include "gui/types.h"

#include <cstddef>
#include <cstdint>

namespace Vexa::gui {

/// Pixel memory to draw on: `height` rows of `stride` pixels, of which the first `width`
/// are used; `clip` (inside 0, 0, width, height) bounds every drawing operation.
struct Canvas
{
  std::uint32_t* pixels = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t stride = 0;  // pixels per row
  PixelRect clip;
};

/// Frame k (1 ... N) a knob shows for the normalised value n: int((N - 1) * n + 0.5) + 1,
/// limited to 1 ... N; a value that is not a number shows frame 1.
std::int32_t FrameForValue(std::int32_t frames, double value);

/// First row (or column, for frames side by side) of frame k in a strip of `extent` pixels
/// and N frames: int(extent * (k - 1) / N + 0.5).
std::int32_t FrameOffset(std::int32_t extent, std::int32_t frames, std::int32_t k);

/// One surface pixel `dst` after source pixel `src` met it under `blend` (see BlendMode).
/// The result is opaque.
std::uint32_t BlendPixel(std::uint32_t dst, std::uint32_t src, const BlendMode& blend);

/// Draws frame k (limited to 1 ... N) of `strip` with its top-left corner at rect's
/// top-left, covering at most rect and at most one frame. False, drawing nothing, for an
/// empty strip.
bool DrawFrame(Canvas& canvas, const BitmapStrip& strip, const PixelRect& rect, std::int32_t k, const BlendMode& blend);

/// Fills `rect` with `color` under `blend`.
void FillRect(Canvas& canvas, ColorARGB color, const PixelRect& rect, const BlendMode& blend);

/// Blends `color` through an 8-bit coverage mask of `w` x `h` values (row pitch `pitch`
/// bytes) whose top-left lands at (x, y): each pixel gets Normal blending with source
/// alpha color.A * coverage / 255.
void DrawCoverage(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                  const std::uint8_t* coverage, std::int32_t pitch, ColorARGB color);

}  // namespace Vexa::gui
