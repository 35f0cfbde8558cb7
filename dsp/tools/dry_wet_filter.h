#pragma once
// Blend of a processed and an unprocessed signal.

#include "dsp/core/typed_base_filter.h"

namespace Vexa {

/// y_c[i] = f * wet_c[i] + (1 - f) * dry_c[i] for n channels: input 2c is the processed
/// (wet) signal of channel c, input 2c + 1 the unprocessed (dry) one. f = 1 by default.
template <typename DataType>
class DryWetFilter final : public TypedBaseFilter<DataType>
{
public:
  explicit DryWetFilter(std::int32_t channels);
  ~DryWetFilter() override;

  /// Weight f of the wet input, accepted in [0, 1]; otherwise (NaN included) throws
  /// std::out_of_range and keeps the previous value. Takes effect from the next block.
  void set_dry_wet(DataType f);
  DataType get_dry_wet() const noexcept { return dry_wet; }

protected:
  void compute_block(std::int64_t n) override;

private:
  DataType dry_wet = 1;
};

}  // namespace Vexa
