// ZamGate's process through our host: the third-party reference our own plug-in is
// compared with on the same signal and block size.

#include "bench/hosting/plugin_bench.h"

namespace {

const std::string kZamGate = "/usr/lib/vst3/ZamGate.vst3";

void zamgate_process(benchmark::State& state)
{
  Vexa::hosting::bench_plugin_process(state, kZamGate, Vexa::hosting::Precision::Float32,
                                      static_cast<int>(state.range(0)));
}

}  // namespace

BENCHMARK(zamgate_process)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
