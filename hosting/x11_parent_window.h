#pragma once

// The host's side of an embedded editor on X11: a top-level window on a display
// connection of the host's own, whose id a view's attached() receives as its parent, and
// what a test or tool reads back from it (its pixels as the screen shows them, its child
// windows).
//
// Threads: one thread at a time, like the PlugFrame run loop next to it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace Vexa::hosting {

class X11ParentWindow
{
public:
  /// Connects to `display` (empty: $DISPLAY), creates a `width` x `height` top-level window
  /// at the root's (0, 0), maps it and waits until it is viewable. Throws
  /// std::runtime_error (one line) when no connection can be made, the size is not
  /// positive or the window does not become viewable within 5 s.
  X11ParentWindow(int width, int height, const std::string& display = {});
  /// Destroys the window and closes the connection.
  ~X11ParentWindow();
  X11ParentWindow(const X11ParentWindow&) = delete;
  X11ParentWindow& operator=(const X11ParentWindow&) = delete;

  /// The X11 Window id.
  unsigned long id() const noexcept { return window; }
  /// The id as the pointer-sized value IPlugView::attached takes for "X11EmbedWindowID".
  void* handle() const noexcept { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)); }
  int width() const noexcept { return w; }
  int height() const noexcept { return h; }
  /// The display name the connection went to.
  const std::string& display_name() const noexcept { return name; }

  /// Waits until the server has handled every request so far and drops the events
  /// this connection received (nothing of the host's own is handled here).
  void sync();
  /// The window's pixels as the screen shows them, child windows included: width() *
  /// height() opaque 0xAARRGGBB values, rows top to bottom. Throws std::runtime_error when
  /// the server cannot give them.
  std::vector<std::uint32_t> capture();
  /// The window's direct children, bottom to top.
  std::vector<unsigned long> children();
  /// Root-window (screen) coordinates of the window's pixel (x, y).
  std::pair<int, int> to_root(int x, int y);
  /// The window that has the keyboard focus (XGetInputFocus); 0 for none, 1 for
  /// "whatever is under the pointer".
  unsigned long input_focus();
  /// Whether the connection is still usable (false once the server went away).
  bool connected() const noexcept { return !broken; }

private:
  void require_connection() const;

  _XDisplay* dpy = nullptr;
  unsigned long window = 0;
  int w = 0;
  int h = 0;
  std::string name;
  bool broken = false;
};

}  // namespace Vexa::hosting
