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
/// `frames` frames with resourceId `id` (its image sets are found through it, see
/// ScaledStrip), as a strip of
/// `frames` frames (fewer than 1 counts as 1), stacked top to bottom. `path` is not opened; only its extension is read: the image is
/// loaded only when HasPngExtension(path). Decoded images are kept in a module-wide cache
/// keyed by id, shared by every surface, and live as long as the module.
/// A missing id, an undecodable resource or another extension gives an empty strip.
/// Thread-safe.
BitmapStrip LoadBitmapResource(std::int32_t id, std::string_view path, std::int32_t frames);

/// `strip` as drawn at content scale `scale` (> 0): the same frames, each
/// ScaledLength(frame side, scale) pixels, stacked as in `strip`. For an embedded strip
/// the image comes from its set for `scale` (embedded_files.h, ScaledFileId) when that set
/// has exactly this size; otherwise from the smallest set larger than the scale (the
/// largest there is, at worst `strip` itself) resampled frame by frame with Resample.
/// Results are cached module-wide by image and scale. `strip` itself at 1.0 and for an
/// empty strip; an empty strip when memory runs out. Thread-safe.
BitmapStrip ScaledStrip(const BitmapStrip& strip, double scale);

/// `src` resampled to `width` x `height` (each at least 1) with a separable Lanczos
/// filter of three lobes, widened by the reduction when shrinking so that every source
/// pixel counts, on premultiplied alpha (transparent pixels lend no colour).
Image Resample(const Image& src, std::int32_t width, std::int32_t height);

}  // namespace Vexa::gui
