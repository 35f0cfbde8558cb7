/*
 * Turns channel configuration text into pairs and tests channel counts against them.
 */
#include "framework/channel_io.h"

#include <cstdio>

namespace Vexa {

std::vector<ChannelIO> ParseChannelIO(const char* text)
{
  std::vector<ChannelIO> pairs;
  const char* p = text;
  while (p && *p) {
    ChannelIO io;
    if (std::sscanf(p, "%d-%d", &io.nIn, &io.nOut) != 2) {
      break;
    }
    pairs.push_back(io);
    // sscanf leaves p where it was, so the item is stepped over here: in "1-1 2-2" p goes from
    // offset 0 to 4.
    while (*p && *p != ' ') {
      ++p;
    }
    if (*p == ' ') {
      ++p;
    }
  }
  return pairs;
}

bool LegalIO(const std::vector<ChannelIO>& pairs, std::int32_t nIn, std::int32_t nOut)
{
  for (const ChannelIO& io : pairs) {
    if ((nIn < 0 || nIn == io.nIn) && (nOut < 0 || nOut == io.nOut)) {
      return true;
    }
  }
  return false;
}

}  // namespace Vexa
