#pragma once

// The plug-in's editor opened by vexa-host in a parent window of this platform's window
// system: X11 (editor_window_x11.cpp) or Win32 (editor_window_win32.cpp).

#include "hosting/plugin.h"
#include "hosting/png_file.h"

#include <functional>
#include <string>
#include <vector>

namespace Vexa::cli {

/// Opens the editor of `plugin` at content scale `scale` (hosting::set_content_scale),
/// pumps its events until its picture settles and returns what the parent window shows.
/// Throws std::runtime_error (one line) when the editor cannot be opened there or the
/// picture does not settle.
hosting::RgbImage capture_editor(hosting::Plugin& plugin, double scale = 1.0);

/// When run_editor stops: after `seconds`, or earlier once `stop` (when set, asked every
/// 20 ms or so) answers true.
struct EditorRun
{
  double seconds = 2;
  double scale = 1.0;  // the editor's content scale
  std::function<bool()> stop;
  /// Called once the editor is open and has been shown (about 200 ms after attached).
  std::function<void()> opened;
};

/// Opens the editor of `plugin` until `run` says stop, running the window system's events,
/// so a user (or a test driving the mouse and keyboard) can work it; the edits it reports
/// are in plugin.handler(). Returns what was seen of the editor's native windows meanwhile,
/// one line each: on Windows "window CLASS" for every window class that appeared inside the
/// parent window and "focus CLASS" for every class that held the keyboard focus (nothing on
/// X11). Throws std::runtime_error as capture_editor does.
std::vector<std::string> run_editor(hosting::Plugin& plugin, const EditorRun& run);

}  // namespace Vexa::cli
