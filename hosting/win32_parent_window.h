#pragma once

// The host's side of an embedded editor on Windows: a top-level window whose HWND a
// view's attached() receives as its parent, on the calling thread (whose message loop,
// PlugFrame::run_for, then also runs the editor's window), and what a tool or test reads
// back from it: its pixels as the screen shows them, child windows included.

#include <cstdint>
#include <string>
#include <vector>

namespace Vexa::hosting {

class Win32ParentWindow
{
public:
  /// A `width` x `height` window without a frame at the screen's (0, 0), shown, with
  /// `title` as its caption text. Throws std::runtime_error (one line) when the size is not
  /// positive or the window cannot be made.
  Win32ParentWindow(int width, int height, const std::string& title = "VexaTintrel");
  ~Win32ParentWindow();
  Win32ParentWindow(const Win32ParentWindow&) = delete;
  Win32ParentWindow& operator=(const Win32ParentWindow&) = delete;

  /// The HWND, as IPlugView::attached takes it for "HWND".
  void* handle() const noexcept { return window; }
  int width() const noexcept { return w; }
  int height() const noexcept { return h; }

  /// The window's pixels as the screen shows them: width() * height() opaque 0xAARRGGBB
  /// values, rows top to bottom. Throws std::runtime_error when the screen cannot be read.
  std::vector<std::uint32_t> capture();

  /// The window classes of every window inside this one (children at any depth), in
  /// z-order, and of the window that has the keyboard focus ("" for none).
  std::vector<std::string> descendant_classes() const;
  std::string focus_class() const;

private:
  void* window = nullptr;
  int w = 0;
  int h = 0;
};

}  // namespace Vexa::hosting
