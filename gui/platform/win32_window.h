#pragma once
// The editor window on Windows: a child window of the host's HWND, of the surface's size
// at (0, 0), living on the host's UI thread and its message loop.
//
// It shows the surface with SetDIBitsToDevice straight from the surface's buffer (its
// 0xAARRGGBB words are a top-down 32-bit DIB's B, G, R, X bytes), on WM_PAINT and after
// each redraw of the 40 ms SetTimer tick (the surface's period). Messages it turns into
// surface calls:
//   WM_LBUTTONDOWN / WM_RBUTTONDOWN      OnMouseDown (left / right, Shift and Control from
//                                        the message, Alt from the key state); the mouse
//                                        is captured until the button that began the
//                                        press is released, so a drag goes on outside
//   WM_LBUTTONDBLCLK / WM_RBUTTONDBLCLK  OnMouseDoubleClick (the class has CS_DBLCLKS)
//   WM_LBUTTONUP / WM_RBUTTONUP          OnMouseUp for the button that began the press
//   WM_CAPTURECHANGED                    OnMouseUp at the last position when another window
//                                        takes the mouse during a press
//   WM_MOUSEMOVE                         OnMouseDrag during a press, else OnMouseOver
//   WM_MOUSELEAVE                        OnMouseOut
//   WM_MOUSEWHEEL                        OnMouseWheel, the delta divided by 120 as an
//                                        integer (positive away from the user)
// Mouse positions go to the surface in window pixels. A change of the surface's size (its
// content scale) resizes the window (SyncSize, also at every tick); the EDIT control is
// placed and its font sized at the surface's content scale too.
// Clicks never take the keyboard focus: the host keeps its keys while knobs are dragged.
// When the surface opens its value-entry field, a real EDIT control appears over it in
// the text style's font (face, height, bold / italic), alignment and entry colours, takes
// the focus and hands every character to the surface (which keeps the field's rules);
// Enter, Escape, a click elsewhere, the wheel or the focus moving away end it, and the
// focus goes back to the window that had it.

#include "gui/graphics.h"
#include "gui/platform/platform_window.h"

#include <memory>

namespace Vexa::gui {

/// A closed Win32 window for `surface` (which must outlive it).
std::unique_ptr<PlatformWindow> MakeWin32Window(IGraphics& surface);

}  // namespace Vexa::gui
