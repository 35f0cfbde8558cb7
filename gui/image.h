#pragma once
// Decoding of PNG images and the module-wide cache of the embedded ones (embedded_files.h).

#include "gui/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace Vexa::gui {

/// Decodes the PNG file held in `data[0 .. size)` (any colour type and bit depth libpng
/// reads) into 8-bit straight-alpha pixels. Returns null when the bytes are not a PNG
/// libpng can decode, or when the image is wider or taller than 16384 pixels.
std::shared_ptr<const Image> DecodePng(const std::uint8_t* data, std::size_t size);

/// True when the text after the last "." of `path` is "png" in any letter case.
bool HasPngExtension(std::string_view path);

/// The embedded image `id` (found through UseEmbeddedFiles' finder) as a strip of
/// `frames` frames (fewer than 1 counts as 1), stacked top to bottom. `path` is not opened; only its extension is read: the image is
/// loaded only when HasPngExtension(path). Decoded images are kept in a module-wide cache
/// keyed by id, shared by every surface, and live as long as the module.
/// A missing id, an undecodable resource or another extension gives an empty strip.
/// Thread-safe.
BitmapStrip LoadBitmapResource(std::int32_t id, std::string_view path, std::int32_t frames);

}  // namespace Vexa::gui
