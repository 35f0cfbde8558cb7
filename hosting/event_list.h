#pragma once

// The event lists of a process call. Our host sends no events; the output list keeps
// what a plug-in adds, up to a fixed capacity reserved at construction.

#include "hosting/ref_counted.h"
#include "vst3/audio_processor.h"

#include <cstdint>
#include <vector>

namespace Vexa::hosting {

class EventList final : public RefCounted<vst3::IEventList>
{
public:
  explicit EventList(std::int32_t capacity = 128) : limit(static_cast<std::size_t>(capacity)) { events.reserve(limit); }

  void clear() noexcept { events.clear(); }
  const std::vector<vst3::Event>& list() const noexcept { return events; }

  vst3::int32 ABI_CALL getEventCount() override { return static_cast<vst3::int32>(events.size()); }
  /// kInvalidArgument for an index out of range or a null `e`.
  vst3::tresult ABI_CALL getEvent(vst3::int32 index, vst3::Event* e) override;
  /// kResultFalse when full; kInvalidArgument for null.
  vst3::tresult ABI_CALL addEvent(vst3::Event* e) override;

private:
  std::size_t limit;
  std::vector<vst3::Event> events;
};

}  // namespace Vexa::hosting
