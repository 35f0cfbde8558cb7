// The element-wise passes of a block in their two builds, baseline x86-64 and AVX2
// (dsp/core/vector_passes.h), on 512 frames in L1 cache as a block sees them: gain
// application, make-up volume, dry/wet, the table's indices and loads (the plug-in's
// 2 MiB table, levels spread over its range), and the 32-bit conversions in and out.
// After the run: baseline / AVX2 per pass (above 1: AVX2 is faster).

#include "bench/module/ratio_reporter.h"
#include "dsp/core/vector_passes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Vexa::passes::Passes;

constexpr std::int64_t kFrames = 512;
constexpr std::uint64_t kTable = 0x40000;
constexpr double kResolution = 1024;

struct Buffers
{
  Buffers() : a(kFrames), b(kFrames), out(kFrames), a32(kFrames), out32(kFrames), entry(kFrames), table(kTable)
  {
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Levels from far below the table's range to above it, as a detector gives them.
      a[i] = std::pow(10.0, -4 + 7.0 * static_cast<double>(i) / kFrames);
      b[i] = std::sin(0.1 * static_cast<double>(i));
      a32[i] = static_cast<float>(b[i]);
    }
    for (std::uint64_t j = 0; j < kTable; ++j) {
      table[j] = 1.0 / (1.0 + static_cast<double>(j));
    }
    Vexa::passes::baseline().table_entries(entry.data(), a.data(), 4.0, kResolution, kTable, kTable - 1, kFrames);
  }
  std::vector<double> a, b, out;
  std::vector<float> a32, out32;
  std::vector<std::int32_t> entry;
  std::vector<double> table;
};

const char* const kPassNames[] = {"multiply", "scale", "mix", "table_entries", "table_loads", "widen", "narrow"};

void RunPass(const Passes& p, int pass, Buffers& m)
{
  switch (pass) {
    case 0: p.multiply(m.out.data(), m.a.data(), m.b.data(), kFrames); break;
    case 1: p.scale(m.out.data(), 1.25, m.a.data(), kFrames); break;
    case 2: p.mix(m.out.data(), 0.75, m.a.data(), 0.25, m.b.data(), kFrames); break;
    case 3: p.table_entries(m.entry.data(), m.a.data(), 4.0, kResolution, kTable, kTable - 1, kFrames); break;
    case 4: p.table_loads(m.out.data(), m.table.data(), m.entry.data(), kFrames); break;
    case 5: p.widen(m.out.data(), m.a32.data(), kFrames); break;
    default: p.narrow(m.out32.data(), m.a.data(), kFrames); break;
  }
}

// Args: pass, build (0 baseline, 1 AVX2).
void pass(benchmark::State& state)
{
  const Passes* p = state.range(1) == 0 ? &Vexa::passes::baseline() : Vexa::passes::avx2();
  if (p == nullptr) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  Buffers m;
  const int which = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RunPass(*p, which, m);
    benchmark::DoNotOptimize(m.out.data());
    benchmark::DoNotOptimize(m.out32.data());
    benchmark::DoNotOptimize(m.entry.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(kPassNames[which]) + (state.range(1) == 0 ? " baseline" : " avx2"));
  state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(pass)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}})->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  Vexa::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nbaseline / AVX2 per pass, 512 frames (this run; above 1: AVX2 faster):\n");
  for (int p = 0; p < 7; ++p) {
    const std::string n = std::to_string(p);
    reporter.PrintRatio(kPassNames[p], "pass/" + n + "/0", "pass/" + n + "/1", "ns_per_sample");
  }
  benchmark::Shutdown();
  return 0;
}
