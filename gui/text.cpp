#include "gui/text.h"

#include "gui/embedded_files.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace Vexa::gui {

namespace {

constexpr std::int32_t kMaxSize = 512;
constexpr double kItalicSlant = 0.2;  // horizontal shift per unit of height

struct Glyph
{
  std::int32_t left = 0;  // from the pen position to the first column, pixels
  std::int32_t top = 0;   // from the baseline up to the first row, pixels
  std::int32_t width = 0;
  std::int32_t rows = 0;
  std::vector<std::uint8_t> coverage;  // width * rows, 0 ... 255
  FT_Pos advanceX = 0;                 // 26.6 pixels, after the font's transform, y pointing up
  FT_Pos advanceY = 0;
};

// One face at one size and transform. The FreeType face is used only under `mutex`;
// glyphs, once rendered, are never changed or removed, so references to them stay valid.
class Font
{
public:
  Font(FT_Face face, FT_Int32 loadFlags, double angle) : face(face), loadFlags(loadFlags)
  {
    cosA = std::cos(angle);
    sinA = std::sin(angle);
    ascender = static_cast<std::int32_t>((face->size->metrics.ascender + 32) >> 6);
  }
  ~Font() { FT_Done_Face(face); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  /// The glyphs of `text` (UTF-8; malformed bytes count as U+FFFD), rendered on demand.
  void Shape(std::string_view text, std::vector<const Glyph*>& out)
  {
    std::lock_guard<std::mutex> hold(mutex);
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
      out.push_back(&glyph(decode(text, i)));
    }
  }

  std::int32_t ascender = 0;  // pixels from the cell top to the baseline
  double cosA = 1;            // direction of the line
  double sinA = 0;

private:
  static char32_t decode(std::string_view s, std::size_t& i)
  {
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) {
      return b0;
    }
    int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
    if (extra < 0) {
      return 0xFFFD;
    }
    char32_t cp = b0 & (0x3F >> extra);
    for (; extra > 0; --extra) {
      if (i >= s.size()) {
        return 0xFFFD;
      }
      const auto b = static_cast<unsigned char>(s[i]);
      if ((b & 0xC0) != 0x80) {
        return 0xFFFD;
      }
      cp = (cp << 6) | (b & 0x3F);
      ++i;
    }
    return cp;
  }

  const Glyph& glyph(char32_t cp)
  {
    auto it = glyphs.find(cp);
    if (it != glyphs.end()) {
      return it->second;
    }
    Glyph g;
    if (FT_Load_Char(face, cp, loadFlags | FT_LOAD_RENDER) == 0) {
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = static_cast<std::int32_t>(bm.width);
      g.rows = static_cast<std::int32_t>(bm.rows);
      g.advanceX = slot->advance.x;
      g.advanceY = slot->advance.y;
      g.coverage.assign(static_cast<std::size_t>(g.width) * g.rows, 0);
      for (std::int32_t y = 0; y < g.rows; ++y) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        for (std::int32_t x = 0; x < g.width; ++x) {
          std::uint8_t c = 0;
          if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            c = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
          } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            c = row[x];
          }
          g.coverage[static_cast<std::size_t>(y) * g.width + x] = c;
        }
      }
    }
    return glyphs.emplace(cp, std::move(g)).first->second;
  }

  FT_Face face;
  FT_Int32 loadFlags;
  std::mutex mutex;
  std::unordered_map<char32_t, Glyph> glyphs;
};

using FontKey = std::tuple<std::string, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

class FontCache
{
public:
  FontCache()
  {
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
    }
  }
  ~FontCache()
  {
    fonts.clear();
    if (library) {
      FT_Done_FreeType(library);
    }
  }

  /// The font for `style`, created on a miss; null when the embedded face is unusable.
  std::shared_ptr<Font> Find(const TextStyle& style)
  {
    const std::int32_t size = std::clamp(style.size, 1, kMaxSize);
    FontKey key{std::string(style.face, strnlen(style.face, sizeof(style.face))), size, style.orientation, style.style,
                static_cast<std::int32_t>(style.quality)};
    std::lock_guard<std::mutex> hold(mutex);
    auto it = fonts.find(key);
    if (it != fonts.end()) {
      return it->second;
    }
    std::shared_ptr<Font> font = create(size, style);
    if (font) {
      fonts.emplace(std::move(key), font);
    }
    return font;
  }

private:
  std::shared_ptr<Font> create(std::int32_t size, const TextStyle& style)
  {
    const std::span<const std::uint8_t> file = FindEmbeddedFont();
    if (!library || file.empty()) {
      return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, file.data(), static_cast<FT_Long>(file.size()), 0, &face) != 0) {
      return nullptr;
    }
    // Cell height = ascender - descender, as a window system's font height.
    FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, static_cast<FT_Long>(size) * 64, 0, 0};
    if (FT_Request_Size(face, &request) != 0) {
      FT_Done_Face(face);
      return nullptr;
    }
    const double angle = style.orientation * std::numbers::pi / 180.0;
    const double slant = style.style == TextStyle::kItalic ? kItalicSlant : 0.0;
    if (angle != 0 || slant != 0) {
      // Rotation times shear, in FreeType's coordinates (y up), 16.16 fixed point.
      const double c = std::cos(angle), s = std::sin(angle);
      FT_Matrix m;
      m.xx = static_cast<FT_Fixed>(std::lround(c * 65536));
      m.xy = static_cast<FT_Fixed>(std::lround((slant * c - s) * 65536));
      m.yx = static_cast<FT_Fixed>(std::lround(s * 65536));
      m.yy = static_cast<FT_Fixed>(std::lround((slant * s + c) * 65536));
      FT_Set_Transform(face, &m, nullptr);
    }
    const FT_Int32 flags = style.quality == TextQuality::NonAntialiased ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    return std::make_shared<Font>(face, flags, angle);
  }

  FT_Library library = nullptr;
  std::mutex mutex;
  std::map<FontKey, std::shared_ptr<Font>> fonts;
};

FontCache& fontCache()
{
  static FontCache cache;
  return cache;
}

struct Layout
{
  std::shared_ptr<Font> font;
  std::vector<const Glyph*> glyphs;
  PixelRect box;  // unturned: aligned start, cell height, advance width
};

Layout layOut(const TextStyle& style, std::string_view text, const PixelRect& rect)
{
  Layout l;
  l.font = fontCache().Find(style);
  double width26 = 0;
  if (l.font && !text.empty()) {
    l.font->Shape(text, l.glyphs);
    double ax = 0, ay = 0;
    for (const Glyph* g : l.glyphs) {
      ax += static_cast<double>(g->advanceX);
      ay += static_cast<double>(g->advanceY);
    }
    width26 = std::sqrt(ax * ax + ay * ay);  // the advance along the line, 26.6
  }
  const auto width = static_cast<std::int32_t>(std::lround(width26 / 64));
  std::int32_t left = rect.left;
  if (style.align == TextStyle::kAlignCenter) {
    left = rect.left + static_cast<std::int32_t>(std::floor((rect.W() - width) / 2.0));
  } else if (style.align == TextStyle::kAlignFar) {
    left = rect.right - width;
  }
  const std::int32_t height = width > 0 ? std::clamp(style.size, 1, kMaxSize) : 0;
  l.box = {left, rect.top, left + width, rect.top + height};
  return l;
}

}  // namespace

PixelRect MeasureText(const TextStyle& style, std::string_view text, const PixelRect& rect)
{
  return layOut(style, text, rect).box;
}

bool DrawText(Canvas& canvas, const TextStyle& style, std::string_view text, const PixelRect& rect)
{
  const Layout l = layOut(style, text, rect);
  if (!l.font) {
    return false;
  }
  const Font& f = *l.font;
  // Pen on the baseline, 26.6 surface pixels (y down): the start point moved down the
  // turned line's normal by the ascender.
  double penX = (l.box.left + f.ascender * f.sinA) * 64;
  double penY = (l.box.top + f.ascender * f.cosA) * 64;
  for (const Glyph* g : l.glyphs) {
    const auto ox = static_cast<std::int32_t>(std::lround(penX / 64));
    const auto oy = static_cast<std::int32_t>(std::lround(penY / 64));
    if (g->width > 0 && g->rows > 0) {
      DrawCoverage(canvas, ox + g->left, oy - g->top, g->width, g->rows, g->coverage.data(), g->width, style.color);
    }
    penX += static_cast<double>(g->advanceX);
    penY -= static_cast<double>(g->advanceY);
  }
  return true;
}

}  // namespace Vexa::gui
