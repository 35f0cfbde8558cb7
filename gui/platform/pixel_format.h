#pragma once
// Pixel layouts of window systems, and the conversion of the editor surface's pixels
// (native-endian 0xAARRGGBB, always opaque) into them for a window whose layout differs.

#include "gui/types.h"

#include <cstddef>
#include <cstdint>

namespace Vexa::gui {

/// One TrueColor pixel as it lies in a window system's image memory.
struct PixelFormat
{
  std::int32_t bitsPerPixel = 32;  // 8, 16, 24 or 32 bits of memory per pixel
  std::uint32_t redMask = 0x00FF0000u;
  std::uint32_t greenMask = 0x0000FF00u;
  std::uint32_t blueMask = 0x000000FFu;
  bool msbFirst = false;  // bytes of a pixel in memory, most significant first
};

/// Whether `format` can be handed supported pixels: 8, 16, 24 or 32 bits per pixel and
/// three non-zero, contiguous masks that fit those bits.
bool IsSupported(const PixelFormat& format);
/// Whether the surface's own buffer already is in `format` on this machine (32 bits, masks
/// 0xFF0000 / 0xFF00 / 0xFF, the machine's byte order), so it can be shown without a copy.
bool IsSurfaceLayout(const PixelFormat& format);

/// The pixel value of the opaque colour `argb` (0xAARRGGBB, alpha ignored): each 8-bit
/// channel scaled to its mask's width, rounded to nearest. `format` must be supported.
std::uint32_t PackPixel(const PixelFormat& format, std::uint32_t argb);

/// Bytes of one row of `width` pixels in `format`, padded to a multiple of 4.
std::size_t RowBytes(const PixelFormat& format, std::int32_t width);

/// Converts `rect` of `src` (rows `srcStridePixels` apart) into the same pixels of `dst`
/// (rows `dstStrideBytes` apart, in `format`). `rect` must lie inside both images and
/// `format` must be supported; other pixels of `dst` are left alone.
void ConvertRect(const PixelFormat& format, const std::uint32_t* src, std::size_t srcStridePixels, std::uint8_t* dst,
                 std::size_t dstStrideBytes, const PixelRect& rect);

}  // namespace Vexa::gui
