/*
 * Stores a block's parameter points in storage set aside at construction. The host's add looks up
 * or claims the parameter's queue, then inserts the point there, which are the same two interface
 * calls open to a plug-in. A count marks how many queues are live, and claiming one empties what
 * an earlier block left in it, so clearing the list only has to reset that count. The vector of
 * queues keeps its size after construction, so queue pointers handed out stay valid.
 */
#include "hosting/parameter_changes.h"

#include <algorithm>

namespace Vexa::hosting {

// A limit of 0 or below becomes 1, so a queue can hold at least one point.
ParamValueQueue::ParamValueQueue(std::int32_t max_points) : capacity(static_cast<std::size_t>(std::max(max_points, 1)))
{
  list.reserve(capacity);
}

void ParamValueQueue::reset(vst3::ParamID id) noexcept
{
  param = id;
  list.clear();
}

vst3::tresult ParamValueQueue::queryInterface(const char* id, void** obj)
{
  if (obj == nullptr) {
    return vst3::kInvalidArgument;
  }
  if (vst3::uid_equal(id, vst3::FUnknown::iid) || vst3::uid_equal(id, vst3::IParamValueQueue::iid)) {
    *obj = static_cast<vst3::IParamValueQueue*>(this);
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

vst3::tresult ParamValueQueue::getPoint(vst3::int32 index, vst3::int32* sampleOffset, vst3::ParamValue* value)
{
  if (index < 0 || static_cast<std::size_t>(index) >= list.size() || sampleOffset == nullptr || value == nullptr) {
    return vst3::kInvalidArgument;
  }
  *sampleOffset = list[static_cast<std::size_t>(index)].first;
  *value = list[static_cast<std::size_t>(index)].second;
  return vst3::kResultOk;
}

vst3::tresult ParamValueQueue::addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32* index)
{
  if (sampleOffset < 0) {
    return vst3::kInvalidArgument;
  }
  // Finds the first point at or after the offset. With points at 0, 10 and 20, offset 10 finds its
  // own point and overwrites it, while 15 finds 20 and is inserted before it.
  auto at = std::lower_bound(list.begin(), list.end(), sampleOffset,
                             [](const auto& point, vst3::int32 offset) { return point.first < offset; });
  if (at != list.end() && at->first == sampleOffset) {
    at->second = value;
  } else {
    // Tested only for a new offset, so a full queue still accepts a new value at an offset it
    // already holds.
    if (list.size() >= capacity) {
      return vst3::kResultFalse;
    }
    at = list.insert(at, {sampleOffset, value});  // within the reserved capacity: no allocation
  }
  if (index) {
    *index = static_cast<vst3::int32>(at - list.begin());
  }
  return vst3::kResultOk;
}

ParameterChanges::ParameterChanges(std::int32_t max_parameters, std::int32_t max_points)
{
  queues.reserve(static_cast<std::size_t>(std::max(max_parameters, 1)));
  for (std::int32_t i = 0; i < std::max(max_parameters, 1); ++i) {
    queues.emplace_back(max_points);
  }
}

bool ParameterChanges::add(vst3::ParamID id, vst3::ParamValue value, vst3::int32 sample_offset)
{
  vst3::int32 index = 0;
  vst3::IParamValueQueue* queue = addParameterData(&id, &index);
  return queue != nullptr && queue->addPoint(sample_offset, value, &index) == vst3::kResultOk;
}

const ParamValueQueue* ParameterChanges::find(vst3::ParamID id) const noexcept
{
  // Stops at the live count because queues beyond it may still carry ids from an earlier block.
  for (std::size_t i = 0; i < used; ++i) {
    if (queues[i].id() == id) {
      return &queues[i];
    }
  }
  return nullptr;
}

bool ParameterChanges::last_value(vst3::ParamID id, vst3::ParamValue* value) const noexcept
{
  const ParamValueQueue* q = find(id);
  if (q == nullptr || q->points().empty()) {
    return false;
  }
  *value = q->points().back().second;
  return true;
}

vst3::IParamValueQueue* ParameterChanges::getParameterData(vst3::int32 index)
{
  if (index < 0 || static_cast<std::size_t>(index) >= used) {
    return nullptr;
  }
  return &queues[static_cast<std::size_t>(index)];
}

vst3::IParamValueQueue* ParameterChanges::addParameterData(const vst3::ParamID* id, vst3::int32* index)
{
  if (id == nullptr) {
    return nullptr;
  }
  for (std::size_t i = 0; i < used; ++i) {
    if (queues[i].id() == *id) {
      if (index) {
        *index = static_cast<vst3::int32>(i);
      }
      return &queues[i];
    }
  }
  if (used >= queues.size()) {
    return nullptr;
  }
  // Removes the id and points of the queue's previous use before it goes live.
  queues[used].reset(*id);
  if (index) {
    *index = static_cast<vst3::int32>(used);
  }
  return &queues[used++];
}

}  // namespace Vexa::hosting
