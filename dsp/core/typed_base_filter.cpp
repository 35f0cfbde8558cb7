#include "dsp/core/typed_base_filter.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Vexa {

namespace {

template <typename T>
constexpr std::int32_t type_index_of()
{
  if constexpr (std::is_same_v<T, std::int16_t>) {
    return 0;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return 1;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return 2;
  } else if constexpr (std::is_same_v<T, float>) {
    return 3;
  } else {
    return 4;
  }
}

// Grows or refills one buffer for a block of n frames with h frames of history.
// `previous` is the length of the block the storage held last (0: none, history is 0).
template <typename T, typename Pointer>
void prepare_buffer(std::unique_ptr<T[]>& storage, Pointer& buffer, std::int64_t& capacity, std::int64_t& previous,
                    std::int64_t h, std::int64_t n)
{
  if (capacity < n) {
    std::unique_ptr<T[]> grown(new T[static_cast<std::size_t>(h + n)]);
    if (previous == 0) {
      std::fill(grown.get(), grown.get() + h, T(0));
    } else {
      // old frames previous - h ... previous - 1 (they may reach into the old history)
      const T* old = storage.get() + h;
      std::copy(old + previous - h, old + previous, grown.get());
    }
    storage = std::move(grown);
    capacity = n;
  } else if (previous != 0) {
    // frames previous - h ... previous - 1 move down to -h ... -1, ascending
    T* block = storage.get() + h;
    for (std::int64_t j = 0; j < h; ++j) {
      block[-h + j] = block[previous - h + j];
    }
  }
  buffer = storage.get() + h;
  previous = n;
}

// Grows one buffer's storage to hold blocks of n frames, moving its whole content (the
// history and the previous block) over unchanged; a new storage gets a zero history.
template <typename T, typename Pointer>
void reserve_buffer(std::unique_ptr<T[]>& storage, Pointer& buffer, std::int64_t& capacity, std::int64_t previous,
                    std::int64_t h, std::int64_t n)
{
  if (capacity >= n) {
    return;
  }
  std::unique_ptr<T[]> grown(new T[static_cast<std::size_t>(h + n)]);
  if (capacity == 0) {
    std::fill(grown.get(), grown.get() + h, T(0));
  } else {
    std::copy(storage.get(), storage.get() + h + previous, grown.get());
  }
  storage = std::move(grown);
  buffer = storage.get() + h;
  capacity = n;
}

// One side (inputs or outputs) back to n ports with no storage, no buffer, no history.
template <typename T, typename Pointer>
void reset_side(std::vector<std::unique_ptr<T[]>>& storage, std::vector<Pointer>& buffers,
                std::vector<std::int64_t>& capacity, std::vector<std::int64_t>& previous, std::int32_t n)
{
  const auto count = static_cast<std::size_t>(n);
  storage.clear();
  storage.resize(count);
  buffers.assign(count, nullptr);
  capacity.assign(count, 0);
  previous.assign(count, 0);
}

}  // namespace

template <typename DataType>
TypedBaseFilter<DataType>::TypedBaseFilter(std::int32_t input_port_count, std::int32_t output_port_count)
  : BaseFilter(input_port_count, output_port_count)
{
  sample_type_index = type_index_of<DataType>();
  reset_input_side(input_port_count);
  reset_output_side(output_port_count);
}

template <typename DataType>
TypedBaseFilter<DataType>::~TypedBaseFilter() = default;

template <typename DataType>
void TypedBaseFilter<DataType>::reset_input_side(std::int32_t n)
{
  reset_side(input_storage, input_buffers, input_capacity, input_previous_length, n);
}

template <typename DataType>
void TypedBaseFilter<DataType>::reset_output_side(std::int32_t n)
{
  reset_side(output_storage, output_buffers, output_capacity, output_previous_length, n);
}

template <typename DataType>
void TypedBaseFilter<DataType>::set_input_port_count(std::int32_t n)
{
  if (n == input_port_count) {
    return;
  }
  BaseFilter::set_input_port_count(n);
  reset_input_side(n);
}

template <typename DataType>
void TypedBaseFilter<DataType>::set_output_port_count(std::int32_t n)
{
  if (n == output_port_count) {
    return;
  }
  BaseFilter::set_output_port_count(n);
  reset_output_side(n);
}

template <typename DataType>
std::int32_t TypedBaseFilter<DataType>::type_index() const
{
  return type_index_of<DataType>();
}

template <typename DataType>
void TypedBaseFilter<DataType>::reinitialize()
{
  reset_input_side(input_port_count);
  reset_output_side(output_port_count);
  BaseFilter::reinitialize();
}

template <typename DataType>
void TypedBaseFilter<DataType>::compute_block(std::int64_t)
{}

template <typename DataType>
void TypedBaseFilter<DataType>::run_block(std::int64_t n)
{
  // Both preparations are final here, so only compute_block is a virtual call.
  TypedBaseFilter::prepare_input_buffers(n);
  TypedBaseFilter::prepare_output_buffers(n);
  this->compute_block(n);
}

template <typename DataType>
void TypedBaseFilter<DataType>::prepare_input_buffers(std::int64_t n)
{
  for (std::int32_t i = 0; i < input_port_count; ++i) {
    const auto port = static_cast<std::size_t>(i);
    const Connection& c = connections[port];
    const BaseFilter& upstream = *c.filter;
    if (upstream.get_output_history() >= input_history && upstream.sample_type() == sample_type_index) {
      input_buffers[port] = static_cast<const TypedBaseFilter<DataType>&>(upstream).get_output_buffer(c.output_port);
      continue;
    }
    convert_input(i, n);
  }
}

template <typename DataType>
void TypedBaseFilter<DataType>::convert_input(std::int32_t i, std::int64_t n)
{
  const auto port = static_cast<std::size_t>(i);
  const Connection& c = connections[port];
  BaseFilter& upstream = *c.filter;
  prepare_buffer(input_storage[port], input_buffers[port], input_capacity[port], input_previous_length[port],
                 input_history, n);
  DataType* destination = input_storage[port].get() + input_history;
  switch (upstream.type_index()) {
    case 0:
      convert_samples(static_cast<const TypedBaseFilter<std::int16_t>&>(upstream).get_output_buffer(c.output_port),
                      destination, n, 0, 1);
      break;
    case 1:
      convert_samples(static_cast<const TypedBaseFilter<std::int32_t>&>(upstream).get_output_buffer(c.output_port),
                      destination, n, 0, 1);
      break;
    case 2:
      convert_samples(static_cast<const TypedBaseFilter<std::int64_t>&>(upstream).get_output_buffer(c.output_port),
                      destination, n, 0, 1);
      break;
    case 3:
      convert_samples(static_cast<const TypedBaseFilter<float>&>(upstream).get_output_buffer(c.output_port),
                      destination, n, 0, 1);
      break;
    case 4:
      convert_samples(static_cast<const TypedBaseFilter<double>&>(upstream).get_output_buffer(c.output_port),
                      destination, n, 0, 1);
      break;
    default: break;  // no conversion known for that type
  }
}

template <typename DataType>
void TypedBaseFilter<DataType>::prepare_output_buffers(std::int64_t n)
{
  for (std::int32_t i = 0; i < output_port_count; ++i) {
    const auto port = static_cast<std::size_t>(i);
    prepare_buffer(output_storage[port], output_buffers[port], output_capacity[port], output_previous_length[port],
                   output_history, n);
  }
}

template <typename DataType>
void TypedBaseFilter<DataType>::reserve(std::int64_t n)
{
  for (std::int32_t i = 0; i < input_port_count; ++i) {
    const auto port = static_cast<std::size_t>(i);
    const BaseFilter* upstream = connections[port].filter;
    if (upstream == nullptr ||
        (upstream->get_output_history() >= input_history && upstream->sample_type() == sample_type_index)) {
      continue;  // unconnected, or reads the upstream buffer itself
    }
    reserve_buffer(input_storage[port], input_buffers[port], input_capacity[port], input_previous_length[port],
                   input_history, n);
  }
  for (std::int32_t i = 0; i < output_port_count; ++i) {
    const auto port = static_cast<std::size_t>(i);
    reserve_buffer(output_storage[port], output_buffers[port], output_capacity[port], output_previous_length[port],
                   output_history, n);
  }
}

// The filters of this system are all double; the other sample types exist so that a
// double filter can read an upstream buffer of any of them.
template class TypedBaseFilter<std::int16_t>;
template class TypedBaseFilter<std::int32_t>;
template class TypedBaseFilter<std::int64_t>;
template class TypedBaseFilter<float>;
template class TypedBaseFilter<double>;

}  // namespace Vexa
