#include "resources/embedded.h"

namespace Vexa::resources {

namespace detail {
// Defined in the sources generated from each embedded file at build time.
extern const std::uint8_t blob_101[];
extern const std::size_t blob_101_size;
extern const std::uint8_t blob_102[];
extern const std::size_t blob_102_size;
extern const std::uint8_t blob_103[];
extern const std::size_t blob_103_size;
extern const std::uint8_t blob_201[];
extern const std::size_t blob_201_size;
}  // namespace detail

std::optional<Blob> find(int id)
{
  switch (id) {
    case kMetalPng: return Blob{detail::blob_101, detail::blob_101_size};
    case kUniKnobPng: return Blob{detail::blob_102, detail::blob_102_size};
    case kBiKnobPng: return Blob{detail::blob_103, detail::blob_103_size};
    case kEditorFont: return Blob{detail::blob_201, detail::blob_201_size};
    default: return std::nullopt;
  }
}

std::span<const std::uint8_t> bytes(std::int32_t id)
{
  const std::optional<Blob> blob = find(id);
  return blob ? std::span<const std::uint8_t>(blob->data, blob->size) : std::span<const std::uint8_t>();
}

}  // namespace Vexa::resources
