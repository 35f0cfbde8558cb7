#pragma once

// The signal every benchmark and level test feeds through a plug-in, so results for
// different plug-ins compare on the same input.

#include <cstddef>
#include <vector>

namespace Vexa::hosting {

/// Deterministic mono test signal, amplitude in [-1, 1]: a 441 Hz sine whose level steps
/// through -6, -20, -40 and -60 dBFS, each held for 0.25 s (one second per cycle), plus
/// white noise at -80 dBFS from a fixed 32-bit LCG. The same frames and rate give the same
/// samples on every machine.
std::vector<double> make_test_signal(std::size_t frames, double sample_rate);

/// Root mean square of `n` samples (0 for n = 0).
double rms(const double* samples, std::size_t n);

}  // namespace Vexa::hosting
