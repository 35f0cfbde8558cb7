#pragma once
// The editor window on X11: a child window embedded in the host's window (XEmbed), on a
// display connection of its own (XOpenDisplay(nullptr), so $DISPLAY names the server).
//
// It shows the surface with XPutImage: straight from the surface's buffer when the visual
// is a 24- or 32-bit TrueColor one with the surface's byte layout, otherwise converted into
// a buffer of the visual's layout. Events it turns into surface calls:
//   ButtonPress 1 / 3       OnMouseDown (left / right, with Shift, Control and Alt from the
//                           state mask), or OnMouseDoubleClick for a second press of the
//                           same button within 400 ms and 4 pixels; a click that leaves the
//                           value-entry field open takes the keyboard focus
//                           (XSetInputFocus), so the field gets the keys
//   ButtonRelease 1 / 3     OnMouseUp, for the button that began the held press
//   ButtonPress 4 / 5       OnMouseWheel, +1 / -1 notch
//   MotionNotify            OnMouseDrag with button 1 or 3 held, else OnMouseOver
//   LeaveNotify             OnMouseOut
//   KeyPress                OnKeyDown: Return and keypad Enter 13, Escape 27, BackSpace 8,
//                           Tab 9, Delete 127, other keys as their Latin-1 character
//   FocusOut                OnFocusLost (not for keyboard grabs or pointer focus)
//   Expose                  the exposed area is shown again from the surface's buffer
//   DestroyNotify           the host destroyed its window (and ours with it): nothing is
//                           drawn any more until Close
// A change of the surface's size (its content scale) resizes the window (SyncSize, also at
// every Tick). Event coordinates go to the surface in window pixels.
//
// X protocol errors on the window's own connection (a parent that is not a window, a
// parent destroyed before Close) are kept away from Xlib's default handler, which would
// end the host's process; errors on other connections go to the handler that was set
// before. A broken connection (the server went away) makes the window inert until Close.

#include "gui/graphics.h"
#include "gui/platform/platform_window.h"

#include <memory>

namespace Vexa::gui {

/// A closed X11 window for `surface` (which must outlive it).
std::unique_ptr<PlatformWindow> MakeX11Window(IGraphics& surface);

/// The content scale the X resources `resources` (XResourceManagerString's text, or null)
/// ask for: Xft.dpi / 96 limited to [kMinContentScale, kMaxContentScale], 1.0 without a
/// usable Xft.dpi. NativeContentScale reads it from $DISPLAY's root window.
double XftDpiScale(const char* resources);

}  // namespace Vexa::gui
