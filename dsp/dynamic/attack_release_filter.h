#pragma once
// Attack/release smoothing of a control signal.

#include "dsp/core/typed_base_filter.h"

namespace Vexa {

/// y_c[i] = (1 - k) * x_c[i] + k * y_c[i-1], with k the release factor while the input
/// falls below the previous output and the attack factor otherwise (rising, holding, or
/// either value NaN). Factor 0 passes the input through; factor 1 holds the output.
/// A block that starts from a previous output that is not finite starts from 0 instead, so
/// one non-finite input sample spoils the rest of its block only.
/// Both default to 1. The previous output lives in the output history (frame -1).
template <typename DataType>
class AttackReleaseFilter final : public TypedBaseFilter<DataType>
{
public:
  explicit AttackReleaseFilter(std::int32_t channels);
  ~AttackReleaseFilter() override;

  /// Attack factor in [0, 1]; throws std::out_of_range ("Attack factor must be positive
  /// value" below 0, "Attack factor must be less than 1" above 1) and keeps the old value.
  void set_attack(DataType k);
  /// Release factor in [0, 1]; same rule with "Release factor ...".
  void set_release(DataType k);
  DataType get_attack() const noexcept { return attack_factor; }
  DataType get_release() const noexcept { return release_factor; }

protected:
  void compute_block(std::int64_t n) override;

private:
  DataType attack_factor = 1;
  DataType release_factor = 1;
};

}  // namespace Vexa
