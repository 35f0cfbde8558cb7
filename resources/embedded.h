#pragma once
// Files embedded in the module at build time (the editor's images and its font),
// looked up by resource id.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace Vexa::resources {

struct Blob
{
  const std::uint8_t* data;  // static storage, lives as long as the module
  std::size_t size;
};

/// Resource ids: the three editor images, then the editor's font face.
inline constexpr int kMetalPng = 101;    // background, 1158 x 155
inline constexpr int kUniKnobPng = 102;  // unipolar knob strip, 78 x 1560, 20 frames
inline constexpr int kBiKnobPng = 103;   // bipolar knob strip, 78 x 1482, 19 frames
inline constexpr int kEditorFont = 201;  // bold sans face that stands for "Verdana"

/// The three images are also embedded as drawn for the content scales 1.5, 2 and 3 (the
/// same frames, each side times the scale, rounded), as image id * 1000 + the scale in
/// percent (gui::ScaledFileId): 101200 is the background at 2, 2316 x 310.

/// The embedded bytes of resource `id`, or nothing when the module has no such resource.
std::optional<Blob> find(int id);
/// The same bytes as a span, empty for a missing id: the shape the editor surface's file
/// finder takes (gui::UseEmbeddedFiles).
std::span<const std::uint8_t> bytes(std::int32_t id);

}  // namespace Vexa::resources
