#pragma once
// The host's feature list, as every LV2 entry point receives it.

#include <lv2/core/lv2.h>

#include <cstring>

namespace Vexa::lv2 {

/// The data of feature `uri` in the null-terminated `features` (which may itself be null),
/// or null when the host does not offer it.
inline void* FindFeature(const LV2_Feature* const* features, const char* uri)
{
  for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
    if ((*f)->URI != nullptr && std::strcmp((*f)->URI, uri) == 0) {
      return (*f)->data;
    }
  }
  return nullptr;
}

}  // namespace Vexa::lv2
