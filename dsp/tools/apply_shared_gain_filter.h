#pragma once
// Multiplies several signals by one gain signal.

#include "dsp/core/typed_base_filter.h"

namespace Vexa {

/// y_c[i] = gain[i] * signal_c[i], for n channels sharing one gain: input 0 carries the
/// gain (a linear amplitude factor), input c + 1 the signal of channel c; output c is
/// channel c. Each product is the one ApplyGainFilter forms for the same pair, so a linked
/// chain gives every channel exactly what a one-channel chain gives it. No state between
/// samples.
template <typename DataType>
class ApplySharedGainFilter final : public TypedBaseFilter<DataType>
{
public:
  /// n + 1 inputs, n outputs (n >= 1). Throws the standard out-of-range error for fewer
  /// than one channel.
  explicit ApplySharedGainFilter(std::int32_t channels);
  ~ApplySharedGainFilter() override;

protected:
  void compute_block(std::int64_t n) override;
};

}  // namespace Vexa
