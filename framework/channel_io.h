#pragma once
// Legal channel configurations of a plug-in, read from its channel I/O text ("1-1").

#include <cstdint>
#include <vector>

namespace Vexa {

/// One legal (input channels, output channels) pair.
struct ChannelIO
{
  std::int32_t nIn = 0;
  std::int32_t nOut = 0;
};

/// Reads a list of "%d-%d" pairs separated by single blanks ("1-1", "1-1 2-2"). Reading
/// stops at the first item that is not such a pair; null or empty text gives no pairs.
std::vector<ChannelIO> ParseChannelIO(const char* text);

/// True when some pair matches: a negative argument matches any count, otherwise the
/// count must be equal.
bool LegalIO(const std::vector<ChannelIO>& pairs, std::int32_t nIn, std::int32_t nOut);

}  // namespace Vexa
