#pragma once
// process() of a bundle's audio processor on a ProcessData prepared once, for benchmarks
// whose loop should time the call alone: mono blocks taken in turn from a signal, 64-bit
// on the signal in place, 32-bit on a float copy of it.

#include "hosting/plugin.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace Vexa::bench {

class BoundProcess
{
public:
  /// `plugin` set up for `frames` in `precision`; both outlive this object.
  BoundProcess(hosting::Plugin& plugin, const std::vector<double>& signal, int frames, hosting::Precision precision)
    : signal(signal),
      signal32(signal.begin(), signal.end()),
      out64(static_cast<std::size_t>(frames)),
      out32(static_cast<std::size_t>(frames)),
      frames(static_cast<std::size_t>(frames)),
      blocks(signal.size() / static_cast<std::size_t>(frames)),
      data(plugin.prepare(frames)),
      proc(plugin.processor())
  {
    o64 = out64.data();
    o32 = out32.data();
    if (precision == hosting::Precision::Float64) {
      data.inputs[0].channelBuffers64 = &in64;
      data.outputs[0].channelBuffers64 = &o64;
    } else {
      data.inputs[0].channelBuffers32 = &in32;
      data.outputs[0].channelBuffers32 = &o32;
    }
  }

  /// The next block of the signal through process().
  void process()
  {
    in64 = const_cast<double*>(signal.data()) + next * frames;
    in32 = signal32.data() + next * frames;
    proc->process(&data);
    benchmark::DoNotOptimize(o64);
    benchmark::DoNotOptimize(o32);
    benchmark::ClobberMemory();
    next = (next + 1) % blocks;
  }

private:
  const std::vector<double>& signal;
  std::vector<float> signal32;
  std::vector<double> out64;
  std::vector<float> out32;
  std::size_t frames;
  std::size_t blocks;
  std::size_t next = 0;
  vst3::ProcessData& data;
  vst3::IAudioProcessor* proc;
  double* in64 = nullptr;
  float* in32 = nullptr;
  double* o64 = nullptr;
  float* o32 = nullptr;
};

}  // namespace Vexa::bench
