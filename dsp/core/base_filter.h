#pragma once
// Root of every filter: ports, connections, sampling rates, history lengths and the
// pull-driven processing pass. Everything that touches samples lives in TypedBaseFilter.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace Vexa {

/// A filter has numbered input and output ports; each input port reads one output port
/// of an upstream filter. Calling `process(n)` on the last filter computes the next n
/// frames of every filter it depends on, exactly once per pass, upstream filters first.
///
/// Errors are std::runtime_error with fixed messages; the graph stays usable afterwards.
/// No locks: all operations on one graph must come from one thread at a time.
class BaseFilter
{
public:
  BaseFilter(std::int32_t input_port_count, std::int32_t output_port_count);
  BaseFilter(const BaseFilter&) = delete;
  BaseFilter& operator=(const BaseFilter&) = delete;

  virtual ~BaseFilter();
  /// Resizes the connection table; ports below n keep their connections.
  virtual void set_input_port_count(std::int32_t n);
  virtual void set_output_port_count(std::int32_t n);
  /// Sample type of the buffers: 0 int16, 1 int32, 2 int64, 3 float, 4 double.
  virtual std::int32_t type_index() const = 0;
  /// Drops buffers and history (recursive filters restart from silence), then on_reinitialize.
  virtual void reinitialize();
  /// Computes n output frames from the prepared inputs.
  virtual void compute_block(std::int64_t n) = 0;
  virtual void prepare_input_buffers(std::int64_t n) = 0;
  virtual void prepare_output_buffers(std::int64_t n) = 0;
  /// Hook run last by reinitialize, hence after every rate change.
  virtual void on_reinitialize();
  /// One block's own steps, once its upstream filters have computed: prepare_input_buffers(n),
  /// prepare_output_buffers(n), compute_block(n). TypedBaseFilter runs the first two without
  /// a virtual call.
  virtual void run_block(std::int64_t n);

  /// Connects `input_port` of this filter to `output_port` of `upstream` (not owned).
  /// Throws "Output port does not exist for this filter", then "Input port doesn't exist
  /// for this filter" (nothing stored), or, after storing the connection, the rate-mismatch
  /// message when upstream's output rate differs from this input rate.
  void connect_input(std::int32_t input_port, BaseFilter& upstream, std::int32_t output_port);

  /// Frames per second on the inputs; also sets the output rate while that is still 0.
  /// Reinitializes the filter, even when the value does not change.
  void set_input_rate(std::int32_t rate);
  /// Frames per second on the outputs; reinitializes the filter.
  void set_output_rate(std::int32_t rate);
  std::int32_t input_rate() const noexcept { return input_sampling_rate; }
  std::int32_t output_rate() const noexcept { return output_sampling_rate; }
  /// Frames of history each output buffer keeps in front of frame 0.
  std::int32_t get_output_history() const noexcept { return static_cast<std::int32_t>(output_history); }
  std::int32_t get_input_port_count() const noexcept { return input_port_count; }
  std::int32_t get_output_port_count() const noexcept { return output_port_count; }

  /// The sample type index type_index() gives, kept as a field by TypedBaseFilter so the
  /// per-block sharing test needs no virtual call; -1 for a filter that sets none.
  std::int32_t sample_type() const noexcept { return sample_type_index; }

  /// Computes the next n frames at the output rate, pulling everything upstream first.
  ///
  /// The order in which the filters compute is worked out once and kept until any filter
  /// anywhere is connected, changes a port count or a rate: then each block walks that
  /// list instead of the two recursive walks, with the same effect (same order, same
  /// pending flags). Graphs the list does not fit (a rate of 0, an unconnected port,
  /// input and output rates that differ, more than 32 filters) take the recursive walks,
  /// which also raise the errors.
  void process(std::int64_t n);
  /// First step of the pass: marks this filter and everything upstream as pending.
  void mark_pending();
  /// Second step: computes this filter once per pass, after its upstream filters.
  void process_if_pending(std::int64_t n);

protected:
  struct Connection
  {
    std::int32_t output_port = -1;  // upstream output port, -1 when unconnected
    BaseFilter* filter = nullptr;   // non-owning
  };

  bool pending = true;
  std::int32_t input_port_count;
  std::int32_t output_port_count;
  std::int32_t input_sampling_rate = 0;
  std::int32_t output_sampling_rate = 0;
  std::vector<Connection> connections;
  std::int64_t input_history = 0;   // frames read before each input block
  std::int64_t output_history = 0;  // frames kept before each output block
  std::int32_t sample_type_index = -1;

private:
  /// Appends `f`'s upstream filters, then `f`, to the schedule, each once, in the order of
  /// the recursive pass; false when the graph needs that pass.
  bool schedule_upstream_of(BaseFilter& f, std::uint64_t mark);
  /// Bumped by every change that can alter a schedule, in any graph.
  static void graph_changed() noexcept;

  static constexpr std::size_t kScheduleLimit = 32;
  std::array<BaseFilter*, kScheduleLimit> schedule{};  // upstream first, this filter last
  std::size_t schedule_size = 0;
  bool schedule_usable = false;
  std::uint64_t schedule_epoch = 0;  // the graph epoch it was built in; 0: never built
  std::uint64_t schedule_mark = 0;   // the last build that visited this filter
};

}  // namespace Vexa
