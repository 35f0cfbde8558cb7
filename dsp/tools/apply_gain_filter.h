#pragma once
// Multiplies each signal by a gain signal.

#include "dsp/core/typed_base_filter.h"

namespace Vexa {

/// y_c[i] = gain_c[i] * signal_c[i], for n channels: input 2c carries the gain of
/// channel c (a linear amplitude factor), input 2c + 1 its signal. Keeps one frame of
/// output history. No state between samples.
template <typename DataType>
class ApplyGainFilter final : public TypedBaseFilter<DataType>
{
public:
  explicit ApplyGainFilter(std::int32_t channels);
  ~ApplyGainFilter() override;

protected:
  void compute_block(std::int64_t n) override;
};

}  // namespace Vexa
