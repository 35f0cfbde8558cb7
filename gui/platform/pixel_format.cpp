/*
 * Describes how a window system stores pixels and rewrites surface pixels in that form.
 * IsSupported has to accept a format before PackPixel or ConvertRect uses it, because the shifts
 * and scaling rely on its mask checks.
 */
#include "gui/platform/pixel_format.h"

#include <bit>

namespace Vexa::gui {

namespace {

struct Channel
{
  std::int32_t shift;
  std::uint32_t max;  // mask >> shift, all ones
};

Channel ChannelOf(std::uint32_t mask)
{
  // The mask must not be 0: countr_zero would return 32, and shifting a 32-bit value that far is
  // undefined. 0xF800 gives shift 11 and max 31.
  const std::int32_t shift = std::countr_zero(mask);
  return {shift, mask >> shift};
}

bool Contiguous(std::uint32_t mask)
{
  if (mask == 0) {
    return false;
  }
  const std::uint32_t bits = mask >> std::countr_zero(mask);
  // Adding 1 to an unbroken run of ones carries past all of them: 0x1F & 0x20 is 0, but 5 & 6 is
  // 4, which reveals a gap.
  return (bits & (bits + 1)) == 0;
}

std::uint32_t Scale(std::uint32_t v, std::uint32_t max)
{
  return (v * max + 127) / 255;  // 8-bit channel to 0 ... max, rounded to nearest
}

}  // namespace

bool IsSupported(const PixelFormat& f)
{
  if (f.bitsPerPixel != 8 && f.bitsPerPixel != 16 && f.bitsPerPixel != 24 && f.bitsPerPixel != 32) {
    return false;
  }
  // Computed in 64 bits because 32 bits per pixel needs a shift by 32.
  const std::uint64_t limit = (std::uint64_t{1} << f.bitsPerPixel) - 1;
  for (std::uint32_t m : {f.redMask, f.greenMask, f.blueMask}) {
    if (!Contiguous(m) || m > limit) {
      return false;
    }
  }
  return true;
}

bool IsSurfaceLayout(const PixelFormat& f)
{
  return f.bitsPerPixel == 32 && f.redMask == 0x00FF0000u && f.greenMask == 0x0000FF00u && f.blueMask == 0x000000FFu &&
         f.msbFirst == (std::endian::native == std::endian::big);
}

std::uint32_t PackPixel(const PixelFormat& f, std::uint32_t argb)
{
  const Channel r = ChannelOf(f.redMask), g = ChannelOf(f.greenMask), b = ChannelOf(f.blueMask);
  // For masks 0xF800, 0x07E0 and 0x001F, 0xFFFF8000 gives 31, 32 and 0, packed as 0xFC00.
  return (Scale((argb >> 16) & 0xFFu, r.max) << r.shift) | (Scale((argb >> 8) & 0xFFu, g.max) << g.shift) |
         (Scale(argb & 0xFFu, b.max) << b.shift);
}

std::size_t RowBytes(const PixelFormat& f, std::int32_t width)
{
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(f.bitsPerPixel / 8);
  // Five pixels of 24 bits take 15 bytes, padded to 16.
  return (bytes + 3) & ~std::size_t{3};
}

void ConvertRect(const PixelFormat& f, const std::uint32_t* src, std::size_t srcStridePixels, std::uint8_t* dst,
                 std::size_t dstStrideBytes, const PixelRect& rect)
{
  if (rect.Empty()) {
    return;
  }
  const std::size_t bytesPerPixel = static_cast<std::size_t>(f.bitsPerPixel / 8);
  for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
    const std::uint32_t* s = src + static_cast<std::size_t>(y) * srcStridePixels;
    std::uint8_t* d = dst + static_cast<std::size_t>(y) * dstStrideBytes;
    for (std::int32_t x = rect.left; x < rect.right; ++x) {
      const std::uint32_t v = PackPixel(f, s[x]);
      std::uint8_t* p = d + static_cast<std::size_t>(x) * bytesPerPixel;
      for (std::size_t i = 0; i < bytesPerPixel; ++i) {
        // With msbFirst, the 16-bit value 0xF800 is stored as F8 then 00; without it, as 00 then
        // F8.
        const std::size_t byte = f.msbFirst ? bytesPerPixel - 1 - i : i;  // byte i in memory
        p[i] = static_cast<std::uint8_t>(v >> (8 * byte));
      }
    }
  }
}

}  // namespace Vexa::gui
