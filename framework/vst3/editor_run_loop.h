#pragma once
// An open editor window driven by the host's Linux run loop: one timer at the surface's
// redraw period that ticks the window (its events, then the redraw), and one handler on
// the window's event descriptor. No thread of our own: both run on the host's UI thread.
//
// The handlers are reference-counted objects of their own. Disconnect unregisters them
// and makes them forget the window, so a callback the host still delivers afterwards does
// nothing. Neither handler ever unregisters anything from inside its own callback.

#include "gui/platform/platform_window.h"
#include "vst3/view.h"

namespace Vexa {

class EditorRunLoop
{
public:
  EditorRunLoop() = default;
  ~EditorRunLoop() { Disconnect(); }
  EditorRunLoop(const EditorRunLoop&) = delete;
  EditorRunLoop& operator=(const EditorRunLoop&) = delete;

  /// Connects `window` (which must stay alive until Disconnect) to the run loop that
  /// `frame` answers (queryInterface IRunLoop): a timer every `periodMs` milliseconds and,
  /// when the window has one, a handler on its descriptor. False, with nothing registered
  /// and nothing kept, when already connected, when `frame` is null or has no run loop,
  /// or when the run loop refuses the timer. A refused descriptor handler is not a
  /// failure: the timer polls the window's events as well. [UI thread]
  bool Connect(vst3::IPlugFrame* frame, gui::PlatformWindow& window, vst3::uint64 periodMs);
  /// Unregisters both handlers, releases the run loop. Nothing when not connected.
  /// [UI thread, never from inside the handlers' callbacks]
  void Disconnect();
  bool Connected() const { return loop != nullptr; }

private:
  class Client;

  vst3::Linux::IRunLoop* loop = nullptr;  // one reference held while connected
  Client* client = nullptr;               // one reference held while connected
  bool fdRegistered = false;
};

}  // namespace Vexa
