#pragma once
// One host call as a host hands it to process: a mono input and output bus over arrays
// owned here, in either sample type, with a parameter change list. Shared by the tests
// that drive the processing call directly or through the module's interface.

#include "hosting/parameter_changes.h"
#include "hosting/ref_counted.h"
#include "vst3/audio_processor.h"

#include <cstdint>
#include <numeric>
#include <vector>

namespace Vexa::test {

/// The 32-bit and 64-bit arrays hold the same input (the 32-bit one rounded); both outputs
/// start at `outputFill`. `data` points at the arrays of `sampleSize` and covers every
/// frame; a test may change its frame count (not above the arrays) and add changes.
class HostCall
{
public:
  /// Inputs 1, 2, 3, ...; outputs 7.
  HostCall(std::int32_t frames, std::int32_t sampleSize) : HostCall(Ramp(frames), sampleSize) {}
  HostCall(const std::vector<double>& input, std::int32_t sampleSize, double outputFill = 7.0)
    : in64(input),
      out64(input.size(), outputFill),
      in32(input.begin(), input.end()),
      out32(input.size(), static_cast<float>(outputFill)),
      changes(hosting::make_ref<hosting::ParameterChanges>())
  {
    in64p = in64.data();
    out64p = out64.data();
    in32p = in32.data();
    out32p = out32.data();
    inBus.numChannels = outBus.numChannels = 1;
    if (sampleSize == vst3::kSample64) {
      inBus.channelBuffers64 = &in64p;
      outBus.channelBuffers64 = &out64p;
    } else {
      inBus.channelBuffers32 = &in32p;
      outBus.channelBuffers32 = &out32p;
    }
    data.symbolicSampleSize = sampleSize;
    data.numSamples = static_cast<std::int32_t>(input.size());
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes.get();
  }
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;

  std::vector<double> in64, out64;
  std::vector<float> in32, out32;
  double* in64p;
  double* out64p;
  float* in32p;
  float* out32p;
  vst3::AudioBusBuffers inBus{}, outBus{};
  hosting::Ptr<hosting::ParameterChanges> changes;
  vst3::ProcessData data{};

private:
  static std::vector<double> Ramp(std::int32_t frames)
  {
    std::vector<double> v(static_cast<std::size_t>(frames > 0 ? frames : 0));
    std::iota(v.begin(), v.end(), 1.0);
    return v;
  }
};

}  // namespace Vexa::test
