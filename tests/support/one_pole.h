#pragma once
// The one-pole smoothing factor of a time constant, as the plug-in turns its Power, Attack
// and Release times into filter settings: the one copy tests and benchmarks share.

#include <cmath>

namespace Vexa::test {

/// exp(-1000 / (t * rate)) for a time constant t in milliseconds.
inline double one_pole_factor(double milliseconds, double rate) { return std::exp(-1000 / (milliseconds * rate)); }

}  // namespace Vexa::test
