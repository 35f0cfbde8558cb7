#pragma once

// Writing and reading 8-bit RGB PNG files (libpng), for editor snapshots.

#include <cstdint>
#include <string>
#include <vector>

namespace Vexa::hosting {

/// An image of opaque 0xAARRGGBB pixels, rows top to bottom.
struct RgbImage
{
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height
};

/// Writes `image` as an 8-bit RGB PNG at `path`. The file appears complete or not at all:
/// it is written next to `path` and renamed over it. Throws std::runtime_error (one line)
/// when the image is empty or the file cannot be written.
void write_png(const std::string& path, const RgbImage& image);

/// Reads any PNG libpng can decode into opaque pixels (alpha dropped). Throws
/// std::runtime_error (one line) when the file cannot be read or is no PNG.
RgbImage read_png(const std::string& path);

}  // namespace Vexa::hosting
