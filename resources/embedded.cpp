/*
 * Turns a resource id into a pointer and length over bytes linked into the module. The switch in
 * find holds the mapping, and bytes goes through it and reshapes the answer, so the two agree on
 * which ids exist. Nothing is copied or allocated: callers get a view of constant data and must
 * not free it.
 */
#include "resources/embedded.h"

namespace Vexa::resources {

namespace detail {
// Defined in the sources generated from each embedded file at build time.
extern const std::uint8_t blob_101[];
// The arrays are declared without a bound, so sizeof cannot measure them here and each length
// comes as a symbol of its own. A new resource needs both declarations and a case in find.
extern const std::size_t blob_101_size;
extern const std::uint8_t blob_102[];
extern const std::size_t blob_102_size;
extern const std::uint8_t blob_103[];
extern const std::size_t blob_103_size;
extern const std::uint8_t blob_101150[];
extern const std::size_t blob_101150_size;
extern const std::uint8_t blob_102150[];
extern const std::size_t blob_102150_size;
extern const std::uint8_t blob_103150[];
extern const std::size_t blob_103150_size;
extern const std::uint8_t blob_101200[];
extern const std::size_t blob_101200_size;
extern const std::uint8_t blob_102200[];
extern const std::size_t blob_102200_size;
extern const std::uint8_t blob_103200[];
extern const std::size_t blob_103200_size;
extern const std::uint8_t blob_101300[];
extern const std::size_t blob_101300_size;
extern const std::uint8_t blob_102300[];
extern const std::size_t blob_102300_size;
extern const std::uint8_t blob_103300[];
extern const std::size_t blob_103300_size;
extern const std::uint8_t blob_201[];
extern const std::size_t blob_201_size;
}  // namespace detail

std::optional<Blob> find(int id)
{
  // The ids of resources/CMakeLists.txt: kMetalPng, kUniKnobPng, kBiKnobPng, their
  // ScaledImageId sets, kEditorFont.
  switch (id) {
    case 101: return Blob{detail::blob_101, detail::blob_101_size};
    case 102: return Blob{detail::blob_102, detail::blob_102_size};
    case 103: return Blob{detail::blob_103, detail::blob_103_size};
    case 101150: return Blob{detail::blob_101150, detail::blob_101150_size};
    case 102150: return Blob{detail::blob_102150, detail::blob_102150_size};
    case 103150: return Blob{detail::blob_103150, detail::blob_103150_size};
    case 101200: return Blob{detail::blob_101200, detail::blob_101200_size};
    case 102200: return Blob{detail::blob_102200, detail::blob_102200_size};
    case 103200: return Blob{detail::blob_103200, detail::blob_103200_size};
    case 101300: return Blob{detail::blob_101300, detail::blob_101300_size};
    case 102300: return Blob{detail::blob_102300, detail::blob_102300_size};
    case 103300: return Blob{detail::blob_103300, detail::blob_103300_size};
    case 201: return Blob{detail::blob_201, detail::blob_201_size};
    // An unknown id is an ordinary answer, not an error: 101250, for example, has no case and
    // yields nothing.
    default: return std::nullopt;
  }
}

std::span<const std::uint8_t> bytes(std::int32_t id)
{
  // A missing id becomes a span with a null pointer and size 0, so a caller that must tell missing
  // from empty should ask find instead.
  const std::optional<Blob> blob = find(id);
  return blob ? std::span<const std::uint8_t>(blob->data, blob->size) : std::span<const std::uint8_t>();
}

}  // namespace Vexa::resources
