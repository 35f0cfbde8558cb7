/*
 * Keeps the timers and descriptor handlers an editor view registers and calls them when the host
 * pumps. Both pumping calls go through dispatch, which waits on the descriptors, runs the ready
 * handlers and then the due timers. Callbacks may change the lists while dispatch walks them, so
 * removal first marks an entry dead and the erasing waits until no dispatch is running. Resize
 * requests are recorded and answered at once.
 */
#include "hosting/plug_frame.h"

#include "hosting/event_wait.h"

#include <algorithm>

namespace Vexa::hosting {

vst3::tresult PlugFrame::resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize)
{
  if (view == nullptr || newSize == nullptr) {
    return vst3::kInvalidArgument;
  }
  resize_list.push_back({view, *newSize});
  // The view gets its own copy, so whatever it writes there reaches neither the record nor the
  // caller's rectangle.
  vst3::ViewRect rect = *newSize;
  view->onSize(&rect);
  return vst3::kResultOk;
}

vst3::tresult PlugFrame::registerEventHandler(vst3::Linux::IEventHandler* handler, vst3::Linux::FileDescriptor fd)
{
  if (handler == nullptr || fd < 0) {
    return vst3::kInvalidArgument;
  }
  handlers.push_back({Ptr<vst3::Linux::IEventHandler>::share(handler), fd, true});
  return vst3::kResultOk;
}

vst3::tresult PlugFrame::unregisterEventHandler(vst3::Linux::IEventHandler* handler)
{
  bool found = false;
  for (FdHandler& h : handlers) {
    // A handler registered for several descriptors loses all of them in one call.
    if (h.live && h.handler.get() == handler) {
      h.live = false;
      found = true;
    }
  }
  compact();
  return found ? vst3::kResultOk : vst3::kInvalidArgument;
}

vst3::tresult PlugFrame::registerTimer(vst3::Linux::ITimerHandler* handler, vst3::Linux::TimerInterval milliseconds)
{
  if (handler == nullptr) {
    return vst3::kInvalidArgument;
  }
  // An interval of 0 becomes 1 ms; otherwise the timer would be due again at once and run_for
  // would loop without waiting.
  const auto interval = std::chrono::milliseconds(std::max<vst3::uint64>(milliseconds, 1));
  timers.push_back({Ptr<vst3::Linux::ITimerHandler>::share(handler), interval, Clock::now() + interval, true});
  return vst3::kResultOk;
}

vst3::tresult PlugFrame::unregisterTimer(vst3::Linux::ITimerHandler* handler)
{
  bool found = false;
  for (Timer& t : timers) {
    if (t.live && t.handler.get() == handler) {
      t.live = false;
      found = true;
    }
  }
  compact();
  return found ? vst3::kResultOk : vst3::kInvalidArgument;
}

std::size_t PlugFrame::timer_count() const noexcept
{
  return static_cast<std::size_t>(std::count_if(timers.begin(), timers.end(), [](const Timer& t) { return t.live; }));
}

std::size_t PlugFrame::event_handler_count() const noexcept
{
  return static_cast<std::size_t>(
      std::count_if(handlers.begin(), handlers.end(), [](const FdHandler& h) { return h.live; }));
}

void PlugFrame::compact()
{
  if (dispatching > 0) {
    return;  // entries are in use by the running dispatch; it compacts when done
  }
  std::erase_if(timers, [](const Timer& t) { return !t.live; });
  std::erase_if(handlers, [](const FdHandler& h) { return !h.live; });
}

int PlugFrame::dispatch(int poll_timeout_ms)
{
  int calls = 0;
  // A counter rather than a flag, so a pump started inside a callback does not let compact erase
  // entries the outer one still walks.
  ++dispatching;

  // Snapshot sizes: entries registered by callbacks wait for the next pump.
  const std::size_t n_handlers = handlers.size();
  std::vector<int> fds;
  fds.reserve(n_handlers);
  for (std::size_t i = 0; i < n_handlers; ++i) {
    fds.push_back(handlers[i].fd);
  }
  const std::vector<bool> ready = wait_for_events(fds, poll_timeout_ms);
  for (std::size_t i = 0; i < n_handlers; ++i) {
    // Checks live again because an earlier callback in this pass may have unregistered this
    // handler. Entries are reached by index, since a registration can reallocate the vector.
    if (ready[i] && handlers[i].live) {
      Ptr<vst3::Linux::IEventHandler> h = handlers[i].handler;  // survives its own unregistration
      h->onFDIsSet(fds[i]);
      ++calls;
    }
  }

  const std::size_t n_timers = timers.size();
  const auto now = Clock::now();
  for (std::size_t i = 0; i < n_timers; ++i) {
    if (!timers[i].live || timers[i].due > now) {
      continue;
    }
    // The next due time counts from now, so missed ticks are not made up: a 10 ms timer pumped 35
    // ms late fires once and is next due 10 ms from now.
    timers[i].due = now + timers[i].interval;
    Ptr<vst3::Linux::ITimerHandler> h = timers[i].handler;
    h->onTimer();
    ++calls;
  }

  --dispatching;
  compact();
  return calls;
}

int PlugFrame::pump() { return dispatch(0); }

void PlugFrame::run_for(std::chrono::milliseconds duration)
{
  const auto end = Clock::now() + duration;
  for (;;) {
    const auto now = Clock::now();
    if (now >= end) {
      break;
    }
    auto wake = end;
    for (const Timer& t : timers) {
      if (t.live) {
        wake = std::min(wake, t.due);
      }
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now);
    // An overdue timer gives a wait of 0, and a long wait is cut into steps of at most one second,
    // after which the loop works out the next wake time afresh.
    const int timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 1000));
    dispatch(timeout);
  }
}

}  // namespace Vexa::hosting
