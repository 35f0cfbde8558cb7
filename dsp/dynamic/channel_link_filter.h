#pragma once
// Links the detectors of several channels: the larger of their levels, sample by sample.

#include "dsp/core/typed_base_filter.h"

namespace Vexa {

/// y[i] = the largest of x_0[i] .. x_(n-1)[i], for n inputs (n >= 1) and one output: in a
/// linked expander the followed powers of every channel come in and one detector level
/// goes out, so the loudest channel opens all of them. A NaN on any input gives NaN (the
/// gain computer downstream handles it as it does a NaN of one channel). With equal inputs
/// the output is that value, bit for bit. No state between samples.
template <typename DataType>
class ChannelLinkFilter final : public TypedBaseFilter<DataType>
{
public:
  /// `channels` inputs (at least 1), one output. Throws the standard out-of-range error for
  /// fewer than one channel.
  explicit ChannelLinkFilter(std::int32_t channels);
  ~ChannelLinkFilter() override;

protected:
  void compute_block(std::int64_t n) override;
};

}  // namespace Vexa
