#include "gui/image.h"

#include "gui/embedded_files.h"

#include <png.h>

#include <bit>
#include <cctype>
#include <map>
#include <mutex>

namespace Vexa::gui {

namespace {

constexpr png_uint_32 kMaxSide = 16384;

// Byte order that makes each pixel a native std::uint32_t 0xAARRGGBB.
constexpr png_uint_32 kNativeArgbFormat =
    std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

struct ImageCache
{
  std::mutex mutex;
  std::map<std::int32_t, std::shared_ptr<const Image>> images;  // decoded, by resource id
};

ImageCache& imageCache()
{
  static ImageCache cache;
  return cache;
}

}  // namespace

BitmapStrip MakeStrip(std::shared_ptr<const Image> image, std::int32_t frames, bool framesAreHorizontal)
{
  BitmapStrip strip;
  strip.frames = frames < 1 ? 1 : frames;
  strip.framesAreHorizontal = framesAreHorizontal;
  if (image) {
    strip.width = image->width;
    strip.height = image->height;
    strip.image = std::move(image);
  }
  return strip;
}

void TextStyle::SetFace(std::string_view name)
{
  const std::size_t n = std::min<std::size_t>(name.size(), sizeof(face) - 1);
  std::copy_n(name.data(), n, face);
  std::fill(face + n, face + sizeof(face), '\0');
}

std::shared_ptr<const Image> DecodePng(const std::uint8_t* data, std::size_t size)
{
  if (data == nullptr || size == 0) {
    return nullptr;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) {
    return nullptr;
  }
  if (png.width == 0 || png.height == 0 || png.width > kMaxSide || png.height > kMaxSide) {
    png_image_free(&png);
    return nullptr;
  }
  png.format = kNativeArgbFormat;
  auto image = std::make_shared<Image>();
  image->width = static_cast<std::int32_t>(png.width);
  image->height = static_cast<std::int32_t>(png.height);
  image->pixels.resize(static_cast<std::size_t>(png.width) * png.height);
  // Row stride in components: four bytes per pixel. finish_read frees `png` either way.
  if (!png_image_finish_read(&png, nullptr, image->pixels.data(), static_cast<png_int_32>(png.width * 4), nullptr)) {
    return nullptr;
  }
  return image;
}

bool HasPngExtension(std::string_view path)
{
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) {
    return false;
  }
  const std::string_view ext = path.substr(dot + 1);
  static constexpr std::string_view kPng = "png";
  if (ext.size() != kPng.size()) {
    return false;
  }
  for (std::size_t i = 0; i < ext.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(ext[i])) != kPng[i]) {
      return false;
    }
  }
  return true;
}

BitmapStrip LoadBitmapResource(std::int32_t id, std::string_view path, std::int32_t frames)
{
  if (!HasPngExtension(path)) {
    return MakeStrip(nullptr, frames);
  }
  ImageCache& cache = imageCache();
  std::shared_ptr<const Image> image;
  {
    std::lock_guard<std::mutex> hold(cache.mutex);
    auto it = cache.images.find(id);
    if (it == cache.images.end()) {
      if (const std::span<const std::uint8_t> file = FindEmbeddedFile(id); !file.empty()) {
        image = DecodePng(file.data(), file.size());
      }
      // A missing resource is not cached: ids are fixed at build time, so it stays missing.
      if (image) {
        cache.images.emplace(id, image);
      }
    } else {
      image = it->second;
    }
  }
  return MakeStrip(std::move(image), frames);
}

}  // namespace Vexa::gui
