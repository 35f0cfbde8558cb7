#pragma once

// The plug-in's editor opened by vexa-host in a parent window of this platform's window
// system: X11 (editor_window_x11.cpp) or Win32 (editor_window_win32.cpp).

#include "hosting/clap_plugin.h"
#include "hosting/plugin.h"
#include "hosting/png_file.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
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

/// The same for a CLAP plug-in's gui, embedded in a parent window of this platform.
hosting::RgbImage capture_editor(hosting::ClapPlugin& plugin, double scale = 1.0);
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

/// The CLAP editor's session once `Window` (the platform's parent window with the editor
/// set into it, built from the plug-in) is open: pumps and flushes until `run` says stop.
template <typename Window>
std::vector<std::string> run_clap_session(hosting::ClapPlugin& plugin, const EditorRun& run,
                                          std::vector<hosting::ClapOutEvent>& edits)
{
  using Clock = std::chrono::steady_clock;
  Window window(plugin, run.scale);
  const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long long>(run.seconds * 1000));
  run_clap_editor_for(plugin, std::chrono::milliseconds(200), edits);
  if (run.opened) {
    run.opened();
  }
  while (Clock::now() < end && !(run.stop && run.stop())) {
    run_clap_editor_for(plugin, std::chrono::milliseconds(20), edits);
  }
  return {};
}

/// The CLAP editor's settled picture in `Window` (as for run_clap_session).
template <typename Window>
hosting::RgbImage capture_clap_session(hosting::ClapPlugin& plugin, double scale)
{
  Window window(plugin, scale);
  hosting::RgbImage image;
  image.width = window.parent().width();
  image.height = window.parent().height();
  image.pixels = settled_picture([&](std::chrono::milliseconds d) { plugin.run_for(d); },
                                 [&] { return window.parent().capture(); });
  return image;
}

/// A CLAP plug-in's gui in a top-level parent window of type `Parent`: gui.create,
/// get_size, a parent of that size, set_parent, show; hide and destroy when it goes.
template <typename Parent>
class ClapEditorWindow
{
public:
  ClapEditorWindow(hosting::ClapPlugin& p, double scale) : plugin(p)
  {
    std::uint32_t width = 0, height = 0;
    if (!plugin.create_editor(width, height, scale)) {
      throw std::runtime_error("the plug-in has no editor that embeds in this platform's windows");
    }
    try {
      window = std::make_unique<Parent>(static_cast<int>(width), static_cast<int>(height));
    } catch (...) {
      plugin.close_editor();
      throw;
    }
    if (!plugin.attach_editor(native_id(*window), native_handle(*window))) {
      plugin.close_editor();
      throw std::runtime_error("the plug-in's editor refused to open in the parent window");
    }
  }
  ~ClapEditorWindow()
  {
    plugin.close_editor();
    window.reset();
  }
  ClapEditorWindow(const ClapEditorWindow&) = delete;
  ClapEditorWindow& operator=(const ClapEditorWindow&) = delete;

  Parent& parent() { return *window; }

private:
  // X11 windows have an id, HWNDs a handle.
  template <typename W>
  static unsigned long native_id(W& w)
  {
    if constexpr (requires { w.id(); }) {
      return w.id();
    } else {
      return 0;
    }
  }
  template <typename W>
  static void* native_handle(W& w)
  {
    if constexpr (requires { w.id(); }) {
      return nullptr;
    } else {
      return w.handle();
    }
  }

  hosting::ClapPlugin& plugin;
  std::unique_ptr<Parent> window;
};

}  // namespace Vexa::cli
