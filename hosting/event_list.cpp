/*
 * Keeps events by value in the order they were added and hands out copies by index.
 */
#include "hosting/event_list.h"

namespace Vexa::hosting {

vst3::tresult EventList::getEvent(vst3::int32 index, vst3::Event* e)
{
  if (e == nullptr || index < 0 || static_cast<std::size_t>(index) >= events.size()) {
    return vst3::kInvalidArgument;
  }
  *e = events[static_cast<std::size_t>(index)];
  return vst3::kResultOk;
}

vst3::tresult EventList::addEvent(vst3::Event* e)
{
  if (e == nullptr) {
    return vst3::kInvalidArgument;
  }
  // Refusing at the limit keeps push_back within the reserved storage, so it never reallocates.
  if (events.size() >= limit) {
    return vst3::kResultFalse;
  }
  events.push_back(*e);
  return vst3::kResultOk;
}

}  // namespace Vexa::hosting
