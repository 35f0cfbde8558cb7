#include "dsp/dynamic/attack_release_filter.h"

#include <cmath>
#include <stdexcept>

namespace Vexa {

template <typename DataType>
AttackReleaseFilter<DataType>::AttackReleaseFilter(std::int32_t channels)
  : TypedBaseFilter<DataType>(channels, channels)
{
  this->output_history = 1;
}

template <typename DataType>
AttackReleaseFilter<DataType>::~AttackReleaseFilter() = default;

// NaN is refused with the "below" message: it is not a factor in [0, 1].
template <typename DataType>
void AttackReleaseFilter<DataType>::set_attack(DataType k)
{
  if (!(k >= 0)) {
    throw std::out_of_range("Attack factor must be positive value");
  }
  if (k > 1) {
    throw std::out_of_range("Attack factor must be less than 1");
  }
  attack_factor = k;
}

template <typename DataType>
void AttackReleaseFilter<DataType>::set_release(DataType k)
{
  if (!(k >= 0)) {
    throw std::out_of_range("Release factor must be positive value");
  }
  if (k > 1) {
    throw std::out_of_range("Release factor must be less than 1");
  }
  release_factor = k;
}

template <typename DataType>
void AttackReleaseFilter<DataType>::compute_block(std::int64_t n)
{
  const DataType attack = attack_factor;
  const DataType release = release_factor;
  const DataType keep_attack = 1 - attack;
  const DataType keep_release = 1 - release;
  for (std::int32_t c = 0; c < this->input_port_count; ++c) {
    const DataType* in = this->input_buffers[static_cast<std::size_t>(c)];
    DataType* out = this->output_buffers[static_cast<std::size_t>(c)];
    // A previous output that is not finite (from an input that was) would stay so for
    // good: the follower restarts from silence instead, as after reinitialize.
    DataType p = out[-1];
    if (!std::isfinite(p)) {
      p = 0;
    }
    for (std::int64_t i = 0; i < n; ++i) {
      // (1 - k) * x + k * p for both factors, then the one the direction picks: the same
      // results as choosing k first, with a shorter dependency from one sample to the next.
      const DataType x = in[i];
      const DataType rising = keep_attack * x + attack * p;
      const DataType falling = keep_release * x + release * p;
      p = p > x ? falling : rising;
      out[i] = p;
    }
  }
}

template class AttackReleaseFilter<double>;

}  // namespace Vexa
