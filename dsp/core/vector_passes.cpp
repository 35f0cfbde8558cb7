/*
 * Runs the sample loops of a block through tables of function pointers, one table per instruction
 * set. Each loop body exists once as an inline template-like helper, and a macro wraps the whole
 * set in a namespace per build, ending in a constant table of its wrappers. A processor check
 * during static initialisation settles which table `chosen` hands out, and callers such as
 * GainFilter then call through its pointers. The passes share no state, so the only thing fixed at
 * load is that one pointer.
 */
#include "dsp/core/vector_passes.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The same switch guards the AVX2 wrappers and the code in FindAvx2 that names them, because both
// the target attribute and the processor query are GNU extensions for x86.
#define VEXA_AVX2_BUILD 1
// Inlining is forced so that the loop is compiled inside each wrapper, under that wrapper's
// target. A separate copy would be built for the baseline, and the AVX2 wrapper would merely call
// it.
#define VEXA_INLINE inline __attribute__((always_inline))
#else
#define VEXA_AVX2_BUILD 0
#define VEXA_INLINE inline
#endif

namespace Vexa::passes {

namespace {

// The loops, written once and inlined into each build below.

VEXA_INLINE void Multiply(double* out, const double* a, const double* b, std::int64_t n) noexcept
{
  // With n zero or negative the loop does not run and out is left untouched, as in the other
  // passes.
  for (std::int64_t i = 0; i < n; ++i) {
    out[i] = a[i] * b[i];
  }
}

VEXA_INLINE void Scale(double* out, double v, const double* in, std::int64_t n) noexcept
{
  for (std::int64_t i = 0; i < n; ++i) {
    // v is not tested for 0, so a NaN or infinite input still gives NaN when v is 0.
    out[i] = v * in[i];
  }
}

VEXA_INLINE void Mix(double* out, double f, const double* wet, double g, const double* dry, std::int64_t n) noexcept
{
  for (std::int64_t i = 0; i < n; ++i) {
    // Both products and the sum are rounded separately, which is what keeps the two builds equal.
    // With f = 0.25, wet = 2, g = 0.75 and dry = 4 this gives 0.5 + 3 = 3.5. A NaN in dry comes
    // through even when g is 0.
    out[i] = f * wet[i] + g * dry[i];
  }
}

VEXA_INLINE void TableEntries(std::int32_t* entry, const double* in, double inverse, double r, double end,
                              double last_index, std::int64_t n) noexcept
{
  for (std::int64_t i = 0; i < n; ++i) {
    // Choosing the value before truncating keeps every conversion in range.
    const double v = (inverse * in[i]) * r;
    // The single & evaluates both comparisons without a branch, so the loop can run in vector
    // registers. NaN fails both. With end = 1000 and last_index = 999, v = 12.9 gives entry 12,
    // -0.4 gives 0, and 1000, -1 or NaN gives 999.
    const bool inside = (v > -1) & (v < end);
    entry[i] = static_cast<std::int32_t>(inside ? v : last_index);
  }
}

VEXA_INLINE void TableLoads(double* out, const double* table, const std::int32_t* entry, std::int64_t n) noexcept
{
  for (std::int64_t i = 0; i < n; ++i) {
    // Nothing is checked here: each index must lie inside the table, which holds for those from
    // TableEntries when end is the table size and last_index is one less. The loads are not
    // atomic, so no fill may be writing the table meanwhile.
    out[i] = table[entry[i]];
  }
}

VEXA_INLINE void Widen(double* out, const float* in, std::int64_t n) noexcept
{
  for (std::int64_t i = 0; i < n; ++i) {
    // Cannot run in place: out[0] takes the bytes of two floats, so it would overwrite in[1]
    // before that is read.
    out[i] = in[i];
  }
}

VEXA_INLINE void Narrow(float* out, const double* in, std::int64_t n) noexcept
{
  for (std::int64_t i = 0; i < n; ++i) {
    out[i] = static_cast<float>(in[i]);
  }
}

// One build of every pass: PASS_ATTRIBUTES before each function.
#define VEXA_PASSES(NAMESPACE, PASS_ATTRIBUTES)                                                                   \
  namespace NAMESPACE {                                                                                           \
  PASS_ATTRIBUTES void multiply(double* out, const double* a, const double* b, std::int64_t n) noexcept           \
  {                                                                                                               \
    Multiply(out, a, b, n);                                                                                       \
  }                                                                                                               \
  PASS_ATTRIBUTES void scale(double* out, double v, const double* in, std::int64_t n) noexcept                    \
  {                                                                                                               \
    Scale(out, v, in, n);                                                                                         \
  }                                                                                                               \
  PASS_ATTRIBUTES void mix(double* out, double f, const double* wet, double g, const double* dry,                 \
                           std::int64_t n) noexcept                                                               \
  {                                                                                                               \
    Mix(out, f, wet, g, dry, n);                                                                                  \
  }                                                                                                               \
  PASS_ATTRIBUTES void table_entries(std::int32_t* entry, const double* in, double inverse, double r, double end, \
                                     double last_index, std::int64_t n) noexcept                                  \
  {                                                                                                               \
    TableEntries(entry, in, inverse, r, end, last_index, n);                                                      \
  }                                                                                                               \
  PASS_ATTRIBUTES void table_loads(double* out, const double* table, const std::int32_t* entry,                   \
                                   std::int64_t n) noexcept                                                       \
  {                                                                                                               \
    TableLoads(out, table, entry, n);                                                                             \
  }                                                                                                               \
  PASS_ATTRIBUTES void widen(double* out, const float* in, std::int64_t n) noexcept { Widen(out, in, n); }        \
  PASS_ATTRIBUTES void narrow(float* out, const double* in, std::int64_t n) noexcept { Narrow(out, in, n); }      \
  constexpr Passes kPasses{multiply, scale, mix, table_entries, table_loads, widen, narrow};                      \
  }

// The empty second argument leaves these functions on the file's default target. Their table is a
// compile-time constant, so it is usable even before static initialisation has run.
VEXA_PASSES(base, )
#if VEXA_AVX2_BUILD
// AVX2 alone: "fma" stays off, so no multiply and add can be fused.
VEXA_PASSES(with_avx2, __attribute__((target("avx2"))))
#endif

#undef VEXA_PASSES

// Chosen once, when the library is loaded: blocks never take a lock or run a first-use
// initialisation.
const Passes* FindAvx2() noexcept
{
#if VEXA_AVX2_BUILD
  // Fills in the processor features that the next query reads, without relying on the compiler
  // runtime's own start-up code having run before this initialiser.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) {
    return &with_avx2::kPasses;
  }
#endif
  return nullptr;
}

}  // namespace

const Passes& baseline() noexcept { return base::kPasses; }

namespace {

// Set during static initialisation; null (baseline) until then.
const Passes* const kAvx2 = FindAvx2();

}  // namespace

const Passes* avx2() noexcept { return kAvx2; }

// A caller running before kAvx2 is set gets the baseline table, which changes speed but not
// results.
const Passes& chosen() noexcept { return kAvx2 != nullptr ? *kAvx2 : base::kPasses; }

}  // namespace Vexa::passes
