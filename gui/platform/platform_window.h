#pragma once
// A native child window that shows an editor surface inside a host's window and feeds the
// surface the window's mouse, key and focus events. One implementation per window system:
// X11 on Linux (x11_window.cpp), an HWND child window on Windows (win32_window.cpp), no
// window elsewhere (no_window.cpp).
//
// Threads: every call comes from the host's UI thread, the one that owns the surface's
// entry points while the window is open. The window starts no thread of its own: on X11 the
// owner drives it from the host's run loop (Tick on a timer of the surface's period,
// HandleEvents when EventFd() turns readable); on Windows the host's message loop drives
// it (its own SetTimer calls Tick).

#include "gui/graphics.h"

#include <cstdint>
#include <memory>

namespace Vexa::gui {

class PlatformWindow
{
public:
  /// Closes the window if it is still open.
  virtual ~PlatformWindow() = default;

  /// Creates a child window of the surface's size at (0, 0) inside `parent` (an X11 Window
  /// id or an HWND, in a pointer-sized value), shows it with the surface fully drawn and
  /// starts taking its events. False, with nothing created and nothing kept, when `parent`
  /// is null or not a window, no connection to the window system can be had, the window
  /// system's pixel layout cannot be shown, or the window is already open.
  virtual bool Open(void* parent) = 0;
  /// Ends what the user was doing (an open value-entry field is confirmed, a held press
  /// ends as if released), destroys the window and drops the connection. Does nothing when
  /// the window is not open.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  /// A descriptor that turns readable when window events wait, or -1 (closed, or a window
  /// system without one).
  virtual int EventFd() const = 0;
  /// Handles every event waiting now; never blocks.
  virtual void HandleEvents() = 0;
  /// The redraw tick, every TimerPeriodMs() of the surface: HandleEvents, SyncSize, then
  /// the surface's OnTimer, then the redrawn area is shown.
  virtual void Tick() = 0;
  /// Follows the surface's size (its content scale changed): the window takes the
  /// surface's Width() x Height() and shows it all again. Nothing when closed or when the
  /// size is the same.
  virtual void SyncSize() {}

  /// The native window (X11 Window id or HWND), 0 while closed.
  virtual std::uintptr_t NativeWindow() const = 0;
};

/// The content scale the desktop asks for on the monitor of `parent` (an X11 Window id
/// or an HWND, null for the desktop's default), for a host that sets none. Windows: the
/// window's DPI / 96 (GetDpiForWindow where the system has it, else the screen's
/// LOGPIXELSX); X11: the Xft.dpi resource / 96 when the X resources hold one, else 1.0.
/// Limited to [kMinContentScale, kMaxContentScale]; 1.0 when nothing can be asked.
double NativeContentScale(void* parent);

/// This platform's window for `surface`, which must outlive it; closed until Open. Null on
/// a platform without an implementation.
std::unique_ptr<PlatformWindow> MakePlatformWindow(IGraphics& surface);

}  // namespace Vexa::gui
