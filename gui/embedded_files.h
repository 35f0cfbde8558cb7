#pragma once
// Where the editor surface finds the files it draws with: the images LoadBitmapResource
// names by id and the one font face every text is drawn in. The surface holds no files of
// its own; whoever builds a panel hands it a finder over the files its module embeds.

#include <cstdint>
#include <span>

namespace Vexa::gui {

/// The image sets an embedded image may come in, in percent of its panel size: the 100 %
/// file is the image itself (id), the others are drawn for those content scales and
/// embedded as ScaledFileId(id, percent). A missing set is simply not used.
inline constexpr std::int32_t kImageSets[] = {100, 150, 200, 300};

/// The id of image `id`'s set for `percent` (one of kImageSets): id itself for 100,
/// else id * 1000 + percent (101 at 200 % is 101200).
constexpr std::int32_t ScaledFileId(std::int32_t id, std::int32_t percent)
{
  return percent == 100 ? id : id * 1000 + percent;
}

/// The bytes of embedded file `id` (in static storage, living as long as the module), or
/// an empty span when there is no such file.
using EmbeddedFileFinder = std::span<const std::uint8_t> (*)(std::int32_t id);

/// Makes `finder` the source of every image and of the font face (file `fontId`), for
/// every surface of the module. Call it before the first image or text is loaded; the
/// decoded images and fonts are cached module-wide, so a later call does not change what
/// is already loaded. Thread-safe.
void UseEmbeddedFiles(EmbeddedFileFinder finder, std::int32_t fontId);

/// The bytes of file `id`, or an empty span (no finder given, or no such file).
std::span<const std::uint8_t> FindEmbeddedFile(std::int32_t id);
/// The bytes of the font face, or an empty span.
std::span<const std::uint8_t> FindEmbeddedFont();

}  // namespace Vexa::gui
