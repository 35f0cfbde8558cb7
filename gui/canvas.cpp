/*
 * Maps control values to strip frames and blends source pixels into 32-bit canvas memory with
 * integer arithmetic. The drawing routines first intersect their target with the canvas clip, then
 * walk row pointers and send pixels through one shared blend routine; full-weight replacement
 * frames are copied directly. Row pointers are not checked again, so the clip must lie inside the
 * pixel memory. Written pixels always get alpha 255, and the destination's own alpha never affects
 * a result.
 */
#include "gui/canvas.h"

#include <algorithm>
#include <cmath>

namespace Vexa::gui {

namespace {

// Alpha factors are fixed point with 255 * 256 as one: an 8-bit alpha times a weight in
// 1/256 steps, so weights 1.0 and 0.25 are exact and a weight of 1.0 rounds exactly like
// d + (s - d) * alpha / 255.
constexpr std::uint32_t kOne = 255 * 256;
// Added before dividing by kOne, so that the truncating division rounds to the nearest integer.
constexpr std::uint32_t kHalf = kOne / 2;

std::uint32_t weight256(double weight)
{
  if (!(weight > 0)) {
    return 0;  // also for a NaN weight
  }
  if (weight >= 1) {
    return 256;
  }
  // 0.25 becomes 64; a positive weight below 1/512 rounds to 0 and so has no effect.
  return static_cast<std::uint32_t>(std::lround(weight * 256));
}

// `a` must not exceed kOne, or the unsigned kOne - a wraps. The sum peaks at 255 * 65280 + 32640,
// well within 32 bits. With d = 100, s = 200 and a = 255 * 64, the result is 125.
inline std::uint32_t mix(std::uint32_t d, std::uint32_t s, std::uint32_t a)
{
  return (d * (kOne - a) + s * a + kHalf) / kOne;
}

inline std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFF; }

inline std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

inline std::uint32_t dodge(std::uint32_t d, std::uint32_t s)
{
  // Also keeps the divisor below from being zero. For smaller s the quotient can pass 255, hence
  // the limit: d = 50, s = 155 gives 127, but d = 200 would give 510.
  if (s >= 255) {
    return 255;
  }
  return std::min<std::uint32_t>(255, d * 255 / (255 - s));
}

// `w` is the weight in 1/256 steps.
inline std::uint32_t blendWith(std::uint32_t dst, std::uint32_t src, BlendMode::Method method, std::uint32_t w)
{
  const std::uint32_t dr = channel(dst, 16), dg = channel(dst, 8), db = channel(dst, 0);
  const std::uint32_t sr = channel(src, 16), sg = channel(src, 8), sb = channel(src, 0);
  switch (method) {
    case BlendMode::kReplacement: {
      if (w == 256) {
        return src | 0xFF000000u;
      }
      // 255 takes the place of the source alpha, which replacement ignores: a fully transparent
      // source pixel still counts at the full weight.
      const std::uint32_t a = 255 * w;
      return pack(mix(dr, sr, a), mix(dg, sg, a), mix(db, sb, a));
    }
    case BlendMode::kAdditive: {
      const std::uint32_t a = channel(src, 24) * w;
      auto add = [a](std::uint32_t d, std::uint32_t s) {
        return std::min<std::uint32_t>(255, d + (s * a + kHalf) / kOne);
      };
      return pack(add(dr, sr), add(dg, sg), add(db, sb));
    }
    case BlendMode::kDodge: {
      const std::uint32_t a = channel(src, 24) * w;
      return pack(mix(dr, dodge(dr, sr), a), mix(dg, dodge(dg, sg), a), mix(db, dodge(db, sb), a));
    }
    case BlendMode::kNormal:
    default: {
      const std::uint32_t a = channel(src, 24) * w;
      // This shortcut and the next give what mix would, since it returns d for a = 0 and s for a =
      // kOne; they only save arithmetic.
      if (a == 0) {
        return dst | 0xFF000000u;
      }
      if (a == kOne) {
        return src | 0xFF000000u;
      }
      return pack(mix(dr, sr, a), mix(dg, sg, a), mix(db, sb, a));
    }
  }
}

}  // namespace

std::int32_t FrameForValue(std::int32_t frames, double value)
{
  if (frames <= 1) {
    return 1;
  }
  const double k = (frames - 1) * value + 0.5;
  if (!(k >= 1)) {
    return 1;  // below frame 2, or not a number
  }
  // Testing before the cast keeps huge or infinite values out of the integer conversion. With 5
  // frames, value 0.5 gives k = 2.5 and frame 3, while 1.0 gives k = 4.5 and frame 5.
  if (k >= frames - 1) {
    return frames;
  }
  return static_cast<std::int32_t>(k) + 1;
}

std::int32_t FrameOffset(std::int32_t extent, std::int32_t frames, std::int32_t k)
{
  if (frames < 1) {
    frames = 1;
  }
  // The product is formed in double so that a long strip cannot overflow 32 bits. For 100 pixels
  // and 3 frames, the offsets are 0, 33 and 67.
  return static_cast<std::int32_t>(static_cast<double>(extent) * (k - 1) / frames + 0.5);
}

std::uint32_t BlendPixel(std::uint32_t dst, std::uint32_t src, const BlendMode& blend)
{
  return blendWith(dst, src, blend.method, weight256(blend.weight));
}

bool DrawFrame(Canvas& canvas, const BitmapStrip& strip, const PixelRect& rect, std::int32_t k, const BlendMode& blend)
{
  if (strip.Empty()) {
    return false;
  }
  const Image& image = *strip.image;
  const std::int32_t n = std::max(1, strip.frames);
  k = std::clamp(k, 1, n);
  std::int32_t srcX = 0, srcY = 0;
  if (strip.framesAreHorizontal) {
    srcX = FrameOffset(strip.width, n, k);
  } else {
    srcY = FrameOffset(strip.height, n, k);
  }
  // Caps a rectangle larger than one frame, so that neighbouring frames of the strip do not show.
  const PixelRect frame{rect.left, rect.top, rect.left + strip.FrameWidth(), rect.top + strip.FrameHeight()};
  const PixelRect area = rect.Intersect(frame).Intersect(canvas.clip);
  if (area.Empty()) {
    // A frame clipped away entirely still counts as drawn; false is kept for an empty strip.
    return true;
  }
  // The frame box may still reach past the image's last row or column (extent not a
  // multiple of N): limit to the image.
  const std::int32_t x1 = std::min(area.right, rect.left + image.width - srcX);
  const std::int32_t y1 = std::min(area.bottom, rect.top + image.height - srcY);
  const std::uint32_t w = weight256(blend.weight);
  for (std::int32_t y = area.top; y < y1; ++y) {
    const std::uint32_t* src =
        &image.pixels[static_cast<std::size_t>(srcY + y - rect.top) * static_cast<std::size_t>(image.width) +
                      static_cast<std::size_t>(srcX + area.left - rect.left)];
    std::uint32_t* dst = canvas.pixels + static_cast<std::size_t>(y) * canvas.stride + area.left;
    // Same result as blendWith for this case, without choosing the method again for each pixel.
    if (blend.method == BlendMode::kReplacement && w == 256) {
      for (std::int32_t x = area.left; x < x1; ++x) {
        *dst++ = *src++ | 0xFF000000u;
      }
    } else {
      for (std::int32_t x = area.left; x < x1; ++x, ++dst, ++src) {
        *dst = blendWith(*dst, *src, blend.method, w);
      }
    }
  }
  return true;
}

void FillRect(Canvas& canvas, ColorARGB color, const PixelRect& rect, const BlendMode& blend)
{
  const PixelRect area = rect.Intersect(canvas.clip);
  const std::uint32_t src = color.Packed();
  const std::uint32_t w = weight256(blend.weight);
  for (std::int32_t y = area.top; y < area.bottom; ++y) {
    std::uint32_t* dst = canvas.pixels + static_cast<std::size_t>(y) * canvas.stride;
    for (std::int32_t x = area.left; x < area.right; ++x) {
      dst[x] = blendWith(dst[x], src, blend.method, w);
    }
  }
}

void DrawCoverage(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                  const std::uint8_t* coverage, std::int32_t pitch, ColorARGB color)
{
  const PixelRect area = PixelRect{x, y, x + w, y + h}.Intersect(canvas.clip);
  const std::uint32_t rgb = color.Packed() & 0x00FFFFFFu;
  for (std::int32_t py = area.top; py < area.bottom; ++py) {
    // Indexing from the unclipped origin keeps mask and canvas aligned: with y = -3 and a clip
    // starting at 0, drawing begins at mask row 3.
    const std::uint8_t* cov = coverage + static_cast<std::ptrdiff_t>(py - y) * pitch;
    std::uint32_t* dst = canvas.pixels + static_cast<std::size_t>(py) * canvas.stride;
    for (std::int32_t px = area.left; px < area.right; ++px) {
      const std::uint32_t c = cov[px - x];
      if (c == 0) {
        continue;
      }
      const std::uint32_t alpha = (c * color.A + 127) / 255;
      dst[px] = blendWith(dst[px], rgb | (alpha << 24), BlendMode::kNormal, 256);
    }
  }
}

}  // namespace Vexa::gui
