#pragma once

// The host frame around an editor view, which on Linux also serves as the view's run
// loop: timers and file-descriptor handlers the view registers run when the host pumps.
// On Windows pumping dispatches the thread's window messages, where the editor's window
// and its timer live (event_wait.h).

#include "hosting/ref_counted.h"
#include "vst3/view.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace Vexa::hosting {

/// IPlugFrame + Linux::IRunLoop, single-threaded: every call, registration and pump
/// happens on the thread that owns the editor (the test or command's main thread).
/// Handlers are add-ref'ed while registered. A handler may unregister itself (or others)
/// and register new ones from inside its own callback; the change takes effect at once
/// for unregistering and from the next pump for registering.
class PlugFrame final : public RefCounted<vst3::IPlugFrame, vst3::Linux::IRunLoop>
{
public:
  using Clock = std::chrono::steady_clock;

  struct Resize
  {
    vst3::IPlugView* view;
    vst3::ViewRect rect;
  };

  /// Fires every due timer once and every handler whose descriptor is readable now
  /// (Windows: dispatches the window messages waiting now).
  /// Returns the number of callbacks made.
  int pump();
  /// Pumps until `duration` has passed, waiting on the descriptors (Windows: on window
  /// messages) until the next timer.
  void run_for(std::chrono::milliseconds duration);

  std::size_t timer_count() const noexcept;
  std::size_t event_handler_count() const noexcept;
  /// Every resizeView request so far (the view was then sent onSize with the same rect).
  const std::vector<Resize>& resizes() const noexcept { return resize_list; }

  vst3::tresult ABI_CALL resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

  vst3::tresult ABI_CALL registerEventHandler(vst3::Linux::IEventHandler* handler,
                                              vst3::Linux::FileDescriptor fd) override;
  vst3::tresult ABI_CALL unregisterEventHandler(vst3::Linux::IEventHandler* handler) override;
  vst3::tresult ABI_CALL registerTimer(vst3::Linux::ITimerHandler* handler,
                                       vst3::Linux::TimerInterval milliseconds) override;
  vst3::tresult ABI_CALL unregisterTimer(vst3::Linux::ITimerHandler* handler) override;

private:
  struct Timer
  {
    Ptr<vst3::Linux::ITimerHandler> handler;
    std::chrono::milliseconds interval;
    Clock::time_point due;
    bool live;
  };
  struct FdHandler
  {
    Ptr<vst3::Linux::IEventHandler> handler;
    int fd;
    bool live;
  };

  int dispatch(int poll_timeout_ms);
  void compact();

  std::vector<Timer> timers;
  std::vector<FdHandler> handlers;
  std::vector<Resize> resize_list;
  int dispatching = 0;  // > 0 while callbacks run: removals only mark entries dead
};

}  // namespace Vexa::hosting
