#pragma once
// The element-wise passes of a block (gain application, make-up volume, dry/wet, the gain
// table's entry indices and loads, sample conversions), each compiled twice: for baseline
// x86-64 (SSE2) and for AVX2, chosen once per process by what the processor offers. Other
// processors get the baseline build only.
//
// Both builds give the same bits: every result is one IEEE operation per element, in the
// order written, on the same operands (no fused multiply-add: AVX2 code is built without
// FMA, and the build contracts nothing), and the rounding and denormal modes are shared by
// SSE and AVX instructions. Nothing allocates, locks or calls out: safe on an audio thread.

#include <cstdint>

namespace Vexa::passes {

struct Passes
{
  /// out[i] = a[i] * b[i]
  void (*multiply)(double* out, const double* a, const double* b, std::int64_t n) noexcept;
  /// out[i] = v * in[i]
  void (*scale)(double* out, double v, const double* in, std::int64_t n) noexcept;
  /// out[i] = f * wet[i] + g * dry[i]
  void (*mix)(double* out, double f, const double* wet, double g, const double* dry, std::int64_t n) noexcept;
  /// The gain table's entries: v = (inverse * in[i]) * r; entry[i] = trunc(v) for -1 < v <
  /// end, else last_index (also for NaN). end and last_index below 2^31.
  void (*table_entries)(std::int32_t* entry, const double* in, double inverse, double r, double end, double last_index,
                        std::int64_t n) noexcept;
  /// out[i] = table[entry[i]]
  void (*table_loads)(double* out, const double* table, const std::int32_t* entry, std::int64_t n) noexcept;
  /// out[i] = in[i], exactly
  void (*widen)(double* out, const float* in, std::int64_t n) noexcept;
  /// out[i] = in[i] rounded to float (the current rounding mode, no clipping)
  void (*narrow)(float* out, const double* in, std::int64_t n) noexcept;
};

/// The baseline build.
const Passes& baseline() noexcept;
/// The AVX2 build; null where it was not built or the processor lacks AVX2.
const Passes* avx2() noexcept;
/// The build in use: AVX2 where it runs, else the baseline.
const Passes& chosen() noexcept;

}  // namespace Vexa::passes
