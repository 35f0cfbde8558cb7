#pragma once
// Running power (mean square) of a signal.

#include "dsp/core/typed_base_filter.h"

namespace Vexa {

/// y_c[i] = m * y_c[i-1] + (1 - m) * x_c[i]^2 for n channels. Input is an amplitude,
/// output a power. With m = 0 (the default) the output is x^2 exactly; for a constant
/// input a it settles at a^2. The previous output lives in the output history (frame -1).
/// A block that starts from a previous output that is not finite starts from 0 instead, so
/// one non-finite or overflowing input sample spoils the rest of its block only.
template <typename DataType>
class PowerFilter final : public TypedBaseFilter<DataType>
{
public:
  explicit PowerFilter(std::int32_t channels);
  ~PowerFilter() override;

  /// Memory factor m, accepted in [0, 1); otherwise (NaN included) throws std::out_of_range
  /// and keeps the previous value. Takes effect from the next block.
  void set_memory(DataType m);
  DataType get_memory() const noexcept { return memory_factor; }

protected:
  void compute_block(std::int64_t n) override;

private:
  DataType memory_factor = 0;
};

}  // namespace Vexa
