/*
 * Keeps the addresses of claimed surfaces in one mutex-guarded list; a claim searches and adds
 * under a single lock, so two threads can't both win the same surface.
 */
#include "framework/shown_surfaces.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Vexa {
namespace {

std::mutex shownMutex;
std::vector<const void*> shown;

}  // namespace

bool ClaimSurface(const void* surface)
{
  std::lock_guard<std::mutex> lock(shownMutex);
  if (std::find(shown.begin(), shown.end(), surface) != shown.end()) {
    return false;
  }
  shown.push_back(surface);
  return true;
}

void ReleaseSurface(const void* surface)
{
  std::lock_guard<std::mutex> lock(shownMutex);
  // Releasing a surface that isn't in the list changes nothing.
  std::erase(shown, surface);
}

}  // namespace Vexa
