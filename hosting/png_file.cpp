/*
 * Converts between packed 32-bit pixels and the tightly packed three-byte RGB rows that libpng's
 * simplified API handles. Writing goes through a temporary file that is renamed at the end, and
 * reading decodes into a byte buffer before packing. Failures in either direction become
 * exceptions carrying the path and a reason.
 */
#include "hosting/png_file.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Vexa::hosting {

void write_png(const std::string& path, const RgbImage& image)
{
  // The signs are tested first, so a negative size never reaches the casts. The count must match
  // because libpng reads width * height * 3 bytes from the buffer.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    throw std::runtime_error("cannot write " + path + ": the image is empty");
  }
  std::vector<std::uint8_t> rgb(image.pixels.size() * 3);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    // The casts keep the low byte of each shift, so 0xFF102030 gives 0x10, 0x20, 0x30 and the
    // alpha is lost.
    rgb[3 * i] = static_cast<std::uint8_t>(image.pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(image.pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(image.pixels[i]);
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  const std::string partial = path + ".partial";
  const bool written = png_image_write_to_file(&png, partial.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  const std::string reason = png.message;
  png_image_free(&png);
  std::error_code ec;
  if (!written) {
    std::filesystem::remove(partial, ec);
    throw std::runtime_error("cannot write " + path + ": " + (reason.empty() ? "libpng failed" : reason));
  }
  std::filesystem::rename(partial, path, ec);
  if (ec) {
    // A separate error code keeps the rename's error in ec for the message below.
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw std::runtime_error("cannot write " + path + ": " + ec.message());
  }
}

RgbImage read_png(const std::string& path)
{
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    const std::string reason = png.message;
    png_image_free(&png);
    throw std::runtime_error("cannot read " + path + ": " + reason);
  }
  // Must be set between begin and finish: it requests conversion to RGB, and PNG_IMAGE_SIZE
  // depends on it.
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) == 0) {
    const std::string reason = png.message;
    png_image_free(&png);
    throw std::runtime_error("cannot read " + path + ": " + reason);
  }
  RgbImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] =
        0xFF000000u | (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  }
  png_image_free(&png);
  return image;
}

}  // namespace Vexa::hosting
