#pragma once

// The plug-in's editor opened by vexa-host in a parent window of this platform's window
// system: X11 (editor_window_x11.cpp) or Win32 (editor_window_win32.cpp).

#include "hosting/clap_plugin.h"
#include "hosting/plugin.h"
#include "hosting/png_file.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Vexa::cli {

/// Opens the editor of `plugin`, pumps its events until its picture settles and returns
/// what the parent window shows. Throws std::runtime_error (one line) when the editor
/// cannot be opened there or the picture does not settle.
hosting::RgbImage capture_editor(hosting::Plugin& plugin);

/// When run_editor stops: after `seconds`, or earlier once `stop` (when set, asked every
/// 20 ms or so) answers true.
struct EditorRun
{
  double seconds = 2;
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

/// The same for a CLAP plug-in's gui, embedded in a parent window of this platform.
hosting::RgbImage capture_editor(hosting::ClapPlugin& plugin);
/// The same for a CLAP plug-in's gui: whenever the plug-in asks for a flush, the host
/// flushes, and the gestures and values the editor sent arrive in `edits`.
std::vector<std::string> run_editor(hosting::ClapPlugin& plugin, const EditorRun& run,
                                    std::vector<hosting::ClapOutEvent>& edits);

/// Runs `run_for` (pumping the editor's events for a duration) until two captures 100 ms
/// apart are equal, and returns that picture. Throws std::runtime_error when it keeps
/// changing for 10 s.
template <typename RunFor, typename Capture>
std::vector<std::uint32_t> settled_picture(RunFor&& run_for, Capture&& capture)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  run_for(std::chrono::milliseconds(200));
  std::vector<std::uint32_t> last = capture();
  for (;;) {
    run_for(std::chrono::milliseconds(100));
    std::vector<std::uint32_t> now = capture();
    if (now == last) {
      return now;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the editor's picture did not settle");
    }
    last = std::move(now);
  }
}

/// Pumps a CLAP plug-in's editor for `duration`, flushing whenever it asked the host to,
/// and collects what it sent into `edits`.
inline void run_clap_editor_for(hosting::ClapPlugin& plugin, std::chrono::milliseconds duration,
                                std::vector<hosting::ClapOutEvent>& edits)
{
  const int asked = plugin.flush_requests();
  plugin.run_for(duration);
  if (plugin.flush_requests() != asked) {
    plugin.flush({});
  }
  for (const hosting::ClapOutEvent& e : plugin.take_output_events()) {
    edits.push_back(e);
  }
}

}  // namespace Vexa::cli
