/*
 * Holds one finder function and one font id for the whole module in two atomics and answers every
 * lookup through them, giving an empty span until a finder is set.
 */
#include "gui/embedded_files.h"

#include <atomic>

namespace Vexa::gui {
namespace {

std::atomic<EmbeddedFileFinder> finderInUse{nullptr};
std::atomic<std::int32_t> fontInUse{0};

}  // namespace

void UseEmbeddedFiles(EmbeddedFileFinder finder, std::int32_t fontId)
{
  fontInUse.store(fontId, std::memory_order_relaxed);
  // Stored last with release: a reader whose acquire load sees this finder also sees the font id
  // stored before it.
  finderInUse.store(finder, std::memory_order_release);
}

std::span<const std::uint8_t> FindEmbeddedFile(std::int32_t id)
{
  const EmbeddedFileFinder finder = finderInUse.load(std::memory_order_acquire);
  return finder != nullptr ? finder(id) : std::span<const std::uint8_t>();
}

std::span<const std::uint8_t> FindEmbeddedFont()
{
  if (finderInUse.load(std::memory_order_acquire) == nullptr) {
    return {};
  }
  return FindEmbeddedFile(fontInUse.load(std::memory_order_relaxed));
}

}  // namespace Vexa::gui
