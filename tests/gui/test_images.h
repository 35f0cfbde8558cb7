#pragma once
// Images made by tests, and the reference blend computed the slow way.

#include "gui/types.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Vexa::test {

/// w x h pixels, each colour(x, y) as 0xAARRGGBB.
inline std::shared_ptr<const gui::Image> MakeImage(
    std::int32_t w, std::int32_t h, const std::function<std::uint32_t(std::int32_t, std::int32_t)>& colour)
{
  auto image = std::make_shared<gui::Image>();
  image->width = w;
  image->height = h;
  image->pixels.resize(static_cast<std::size_t>(w) * h);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      image->pixels[static_cast<std::size_t>(y) * w + x] = colour(x, y);
    }
  }
  return image;
}

inline std::shared_ptr<const gui::Image> SolidImage(std::int32_t w, std::int32_t h, std::uint32_t argb)
{
  return MakeImage(w, h, [argb](std::int32_t, std::int32_t) { return argb; });
}

/// Source-over of `src` on opaque `dst` at weight w, per channel round(d + (s - d) * a).
inline gui::ColorARGB ReferenceOver(gui::ColorARGB dst, gui::ColorARGB src, double w)
{
  const double a = src.A / 255.0 * w;
  auto ch = [a](int d, int s) { return static_cast<std::uint8_t>(std::lround(d + (s - d) * a)); };
  return {255, ch(dst.R, src.R), ch(dst.G, src.G), ch(dst.B, src.B)};
}

}  // namespace Vexa::test
