#pragma once
// Value types of the editor surface: rectangles, colours, decoded images and strips of
// frames, text styles, mouse modifiers, blend modes and key codes.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Vexa::gui {

/// A rectangle in surface pixels; right and bottom are exclusive. All four zero means
/// empty; so does a rectangle whose right <= left or bottom <= top.
struct PixelRect
{
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  std::int32_t W() const { return right - left; }
  std::int32_t H() const { return bottom - top; }
  /// All four coordinates zero.
  bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  /// Covers no pixel.
  bool Empty() const { return right <= left || bottom <= top; }
  /// left <= x < right and top <= y < bottom.
  bool Contains(std::int32_t x, std::int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool Intersects(const PixelRect& o) const
  {
    return !Empty() && !o.Empty() && left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  /// The common part; an all-zero rectangle when there is none.
  PixelRect Intersect(const PixelRect& o) const
  {
    PixelRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    return r.Empty() ? PixelRect{} : r;
  }
  /// The smallest rectangle holding both; an empty side does not count.
  PixelRect Union(const PixelRect& o) const
  {
    if (Empty()) {
      return o.Empty() ? PixelRect{} : o;
    }
    if (o.Empty()) {
      return *this;
    }
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
  bool operator==(const PixelRect&) const = default;
};

/// A colour with alpha, each channel 0 (none) to 255 (full). Not premultiplied.
struct ColorARGB
{
  std::uint8_t A = 255;
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;

  /// The packed pixel 0xAARRGGBB used by Image and the surface.
  std::uint32_t Packed() const
  {
    return (std::uint32_t{A} << 24) | (std::uint32_t{R} << 16) | (std::uint32_t{G} << 8) | B;
  }
  static ColorARGB FromPacked(std::uint32_t p)
  {
    return {static_cast<std::uint8_t>(p >> 24), static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
            static_cast<std::uint8_t>(p)};
  }
  bool operator==(const ColorARGB&) const = default;
};

/// A decoded image: `width` x `height` pixels, row after row from the top, each pixel a
/// native-endian std::uint32_t 0xAARRGGBB with straight (not premultiplied) alpha.
struct Image
{
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;  // width * height entries

  std::uint32_t At(std::int32_t x, std::int32_t y) const
  {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

/// An image cut into `frames` equal frames, stacked from top to bottom (or side by side
/// when `framesAreHorizontal`). An empty strip has no image and draws nothing.
struct BitmapStrip
{
  std::shared_ptr<const Image> image;  // shared with the module-wide image cache
  std::int32_t width = 0;              // of the whole image, pixels
  std::int32_t height = 0;
  std::int32_t frames = 1;  // N >= 1
  bool framesAreHorizontal = false;
  std::int32_t resourceId = 0;  // the embedded file it was loaded from, 0 for none

  bool Empty() const { return !image || width <= 0 || height <= 0; }
  std::int32_t FrameWidth() const { return framesAreHorizontal ? width / frames : width; }
  std::int32_t FrameHeight() const { return framesAreHorizontal ? height : height / frames; }
};

/// Wraps a decoded image as a strip of `frames` frames (fewer than 1 counts as 1); a null
/// image gives an empty strip.
BitmapStrip MakeStrip(std::shared_ptr<const Image> image, std::int32_t frames, bool framesAreHorizontal = false);

/// How text is rasterised. Default and Antialiased both give 8-bit coverage.
enum class TextQuality : std::int32_t { Default = 0, NonAntialiased = 1, Antialiased = 2 };

/// How a control's texts look. Every face name is drawn with the one face handed to the
/// surface (UseEmbeddedFiles), so nothing depends on the fonts installed on the machine.
struct TextStyle
{
  enum Style : std::int32_t { kNormal = 0, kBold = 1, kItalic = 2 };
  enum Align : std::int32_t { kAlignNear = 0, kAlignCenter = 1, kAlignFar = 2 };

  char face[32] = "Verdana";  // at most 31 characters plus terminator
  std::int32_t size = 14;     // cell height (ascent + descent) in pixels, >= 1
  ColorARGB color{255, 0, 0, 0};
  std::int32_t style = kNormal;
  std::int32_t align = kAlignCenter;
  std::int32_t orientation = 0;  // degrees, counter-clockwise
  TextQuality quality = TextQuality::Default;
  ColorARGB entryBackground{255, 255, 255, 255};  // the value-entry field
  ColorARGB entryText{255, 0, 0, 0};

  /// Copies `name` into `face`, cut to 31 characters.
  void SetFace(std::string_view name);
};

/// Buttons and modifier keys held during a mouse event.
struct MouseMods
{
  bool L = false;  // left button
  bool R = false;  // right button
  bool S = false;  // Shift
  bool C = false;  // Control
  bool A = false;  // Alt
};

/// How source pixels meet the surface, scaled by `weight` in [0, 1] (values outside are
/// limited). With a = source alpha / 255 * weight, per colour channel d (surface) and s:
///   Normal       d + (s - d) * a                      (source over, alpha used)
///   Replacement  d + (s - d) * weight                 (copy; source alpha ignored)
///   Additive     min(255, d + s * a)
///   Dodge        d + (dodge(d, s) - d) * a, dodge = s == 255 ? 255 : min(255, d*255/(255-s))
/// each rounded to the nearest integer. The surface stays opaque (alpha 255).
struct BlendMode
{
  enum Method : std::int32_t { kNormal = 0, kReplacement = 1, kAdditive = 2, kDodge = 3 };
  Method method = kNormal;
  double weight = 1.0;  // 0.25 while the control is grayed out
};

/// Key codes handed to IGraphics::OnKeyDown: printable characters are their Unicode code
/// points ('0' = 48); the others are these.
namespace Key {
inline constexpr std::int32_t kBackspace = 8;
inline constexpr std::int32_t kTab = 9;
inline constexpr std::int32_t kEnter = 13;  // Return and keypad Enter alike
inline constexpr std::int32_t kEscape = 27;
inline constexpr std::int32_t kDelete = 127;
}  // namespace Key

}  // namespace Vexa::gui
