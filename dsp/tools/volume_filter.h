#pragma once
// Fixed volume set in decibels.

#include "dsp/core/typed_base_filter.h"

namespace Vexa {

/// y_c[i] = volume * x_c[i] for n channels; volume is a linear amplitude factor, 1 by default.
template <typename DataType>
class VolumeFilter final : public TypedBaseFilter<DataType>
{
public:
  explicit VolumeFilter(std::int32_t channels);
  ~VolumeFilter() override;

  /// Volume in decibels of amplitude: volume = 10^(db / 20). Accepts any value.
  void set_volume_db(DataType db);
  DataType get_volume() const noexcept { return volume; }

protected:
  void compute_block(std::int64_t n) override;

private:
  DataType volume = 1;
};

}  // namespace Vexa
