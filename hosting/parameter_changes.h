#pragma once

// The parameter change lists a host passes with every process call: one queue of
// (sample offset, normalised value) points per parameter.

#include "hosting/ref_counted.h"
#include "vst3/audio_processor.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Vexa::hosting {

/// The points of one parameter within one block, kept sorted by sample offset; a point
/// added at an offset already present replaces that point's value. Storage is reserved
/// at construction: addPoint never allocates and refuses (kResultFalse) when full.
/// Owned by its ParameterChanges; addRef / release do not delete it.
class ParamValueQueue final : public vst3::IParamValueQueue
{
public:
  explicit ParamValueQueue(std::int32_t max_points);

  /// Empties the queue and gives it to parameter `id`.
  void reset(vst3::ParamID id) noexcept;
  vst3::ParamID id() const noexcept { return param; }
  const std::vector<std::pair<vst3::int32, vst3::ParamValue>>& points() const noexcept { return list; }

  vst3::tresult ABI_CALL queryInterface(const char* id, void** obj) override;
  vst3::uint32 ABI_CALL addRef() override { return 1; }
  vst3::uint32 ABI_CALL release() override { return 1; }
  vst3::ParamID ABI_CALL getParameterId() override { return param; }
  vst3::int32 ABI_CALL getPointCount() override { return static_cast<vst3::int32>(list.size()); }
  /// kInvalidArgument for an index out of range or null outputs.
  vst3::tresult ABI_CALL getPoint(vst3::int32 index, vst3::int32* sampleOffset, vst3::ParamValue* value) override;
  /// kInvalidArgument for a negative offset; kResultFalse when full.
  vst3::tresult ABI_CALL addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32* index) override;

private:
  vst3::ParamID param = vst3::kNoParamId;
  std::size_t capacity;
  std::vector<std::pair<vst3::int32, vst3::ParamValue>> list;
};

/// A list of queues, one per parameter, in the order the parameters were first added.
/// Storage for `max_parameters` queues of `max_points` points is reserved at construction,
/// so filling and reading the list on the audio thread never allocates.
class ParameterChanges final : public RefCounted<vst3::IParameterChanges>
{
public:
  explicit ParameterChanges(std::int32_t max_parameters = 64, std::int32_t max_points = 64);

  /// Drops every queue (the storage stays). Call between blocks.
  void clear() noexcept { used = 0; }
  /// Adds a point to the queue of `id` (host side). False when the list or queue is full.
  bool add(vst3::ParamID id, vst3::ParamValue value, vst3::int32 sample_offset = 0);
  /// The queue of `id`, or null.
  const ParamValueQueue* find(vst3::ParamID id) const noexcept;
  /// The last value queued for `id` (what a processor applies before a block), if any.
  bool last_value(vst3::ParamID id, vst3::ParamValue* value) const noexcept;

  vst3::int32 ABI_CALL getParameterCount() override { return static_cast<vst3::int32>(used); }
  vst3::IParamValueQueue* ABI_CALL getParameterData(vst3::int32 index) override;
  vst3::IParamValueQueue* ABI_CALL addParameterData(const vst3::ParamID* id, vst3::int32* index) override;

private:
  std::vector<ParamValueQueue> queues;  // the first `used` are live
  std::size_t used = 0;
};

}  // namespace Vexa::hosting
