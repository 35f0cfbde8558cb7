#pragma once
// Small filters for driving and observing the graph in tests: a counting source, a
// counting pass-through, a history probe and a source of any sample type.

#include "dsp/core/typed_base_filter.h"

#include <cstdint>
#include <vector>

namespace Vexa::test {

/// No inputs, one output carrying the frame number since construction (0, 1, 2, ...),
/// plus `offset`. Counts its computed blocks.
class CountingSource final : public TypedBaseFilter<double>
{
public:
  explicit CountingSource(double offset = 0) : TypedBaseFilter<double>(0, 1), offset(offset) {}

  int computed = 0;
  std::int64_t frames = 0;

protected:
  void compute_block(std::int64_t n) override
  {
    ++computed;
    for (std::int64_t i = 0; i < n; ++i) {
      output_buffers[0][i] = offset + static_cast<double>(frames + i);
    }
    frames += n;
  }

private:
  double offset;
};

/// `inputs` inputs, one output: factor times the sum of the inputs, sample by sample.
/// Counts its computed blocks and records every requested block length.
class CountingPass final : public TypedBaseFilter<double>
{
public:
  explicit CountingPass(std::int32_t inputs = 1, double factor = 1) : TypedBaseFilter<double>(inputs, 1), factor(factor)
  {}

  int computed = 0;
  std::vector<std::int64_t> lengths;

protected:
  void compute_block(std::int64_t n) override
  {
    ++computed;
    lengths.push_back(n);
    for (std::int64_t i = 0; i < n; ++i) {
      double sum = 0;
      for (std::int32_t p = 0; p < input_port_count; ++p) {
        sum += input_buffers[static_cast<std::size_t>(p)][i];
      }
      output_buffers[0][i] = factor * sum;
    }
  }

private:
  double factor;
};

/// One input, one output (a copy of the input), with chosen input and output history.
/// Each block records the history it saw in front of frame 0 on both sides (oldest
/// first) and the buffer pointers it computed with.
class HistoryProbe final : public TypedBaseFilter<double>
{
public:
  HistoryProbe(std::int64_t input_frames, std::int64_t output_frames) : TypedBaseFilter<double>(1, 1)
  {
    input_history = input_frames;
    output_history = output_frames;
  }

  std::vector<std::vector<double>> input_histories;
  std::vector<std::vector<double>> output_histories;
  std::vector<const double*> input_pointers;
  std::vector<const double*> output_pointers;

protected:
  void compute_block(std::int64_t n) override
  {
    const double* in = input_buffers[0];
    double* out = output_buffers[0];
    input_histories.emplace_back(in - input_history, in);
    output_histories.emplace_back(out - output_history, out);
    input_pointers.push_back(in);
    output_pointers.push_back(out);
    for (std::int64_t i = 0; i < n; ++i) {
      out[i] = in[i];
    }
  }
};

/// A source of another sample type: one output repeating `values` cyclically.
template <typename T>
class ValueSource final : public TypedBaseFilter<T>
{
public:
  explicit ValueSource(std::vector<T> values) : TypedBaseFilter<T>(0, 1), values(std::move(values)) {}

protected:
  void compute_block(std::int64_t n) override
  {
    for (std::int64_t i = 0; i < n; ++i) {
      this->output_buffers[0][i] = values[static_cast<std::size_t>(i) % values.size()];
    }
  }

private:
  std::vector<T> values;
};

/// Sets input and output rate of each filter, input first, as an owner does.
template <typename... Filters>
void set_rates(std::int32_t rate, Filters&... filters)
{
  ((filters.set_input_rate(rate), filters.set_output_rate(rate)), ...);
}

}  // namespace Vexa::test
