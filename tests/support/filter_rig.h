#pragma once
// Drives one filter from pointer sources into a pointer sink, block by block.

#include "dsp/core/in_pointer_filter.h"
#include "dsp/core/out_pointer_filter.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Vexa::test {

/// Input port k of the filter reads source k (one channel each); the sink reads the
/// filter's output ports. All run at 44100 frames per second. The rig does not own the
/// filter under test, which must outlive it.
class FilterRig
{
public:
  template <typename Filter>
  explicit FilterRig(Filter& filter) : under_test(filter),
                                       sink(nullptr, filter.get_output_port_count(), 0, false)
  {
    for (std::int32_t p = 0; p < filter.get_input_port_count(); ++p) {
      sources.push_back(std::make_unique<InPointerFilter<double>>(nullptr, 1, 0, false));
      filter.connect_input(p, *sources.back(), 0);
    }
    for (std::int32_t p = 0; p < filter.get_output_port_count(); ++p) {
      sink.connect_input(p, filter, p);
    }
    for (auto& s : sources) {
      s->set_input_rate(44100);
      s->set_output_rate(44100);
    }
    filter.set_input_rate(44100);
    filter.set_output_rate(44100);
    sink.set_input_rate(44100);
    sink.set_output_rate(44100);
  }

  /// One block through a one-input filter; returns the outputs, port after port.
  std::vector<double> block(const std::vector<double>& input) { return block_of({&input}); }
  /// One block through a two-input filter: `first` feeds input port 0, `second` port 1.
  std::vector<double> block(const std::vector<double>& first, const std::vector<double>& second)
  {
    return block_of({&first, &second});
  }

  /// One block, inputs[k] feeding input port k.
  std::vector<double> block_all(const std::vector<std::vector<double>>& inputs)
  {
    std::vector<const std::vector<double>*> pointers;
    for (const auto& v : inputs) {
      pointers.push_back(&v);
    }
    return block_of(pointers);
  }

private:
  std::vector<double> block_of(const std::vector<const std::vector<double>*>& inputs)
  {
    if (inputs.size() != sources.size()) {
      throw std::logic_error("one input signal per input port");
    }
    const auto n = static_cast<std::int64_t>(inputs.empty() ? 0 : inputs[0]->size());
    for (std::size_t k = 0; k < sources.size(); ++k) {
      sources[k]->set_buffer(inputs[k]->data(), n);
    }
    std::vector<double> out(static_cast<std::size_t>(n * under_test.get_output_port_count()));
    sink.set_buffer(out.data(), n);
    sink.process(n);
    return out;
  }

  BaseFilter& under_test;
  std::vector<std::unique_ptr<InPointerFilter<double>>> sources;
  OutPointerFilter<double> sink;
};

}  // namespace Vexa::test
