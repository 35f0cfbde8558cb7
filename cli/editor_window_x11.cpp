/*
 * Opens a plug-in's editor on an X display, starting a private Xvfb when DISPLAY is unset or
 * empty. Each entry point first keeps the result of EnsureDisplay in a local variable, so that the
 * display outlives the editor opened after it. The ClapPlugin overloads then use the shared
 * session templates, and the others use an EmbeddedEditor.
 */
#include "cli/editor_window.h"

#include "hosting/embedded_editor.h"
#include "hosting/x11_parent_window.h"
#include "hosting/xvfb_server.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>

namespace Vexa::cli {

namespace {

// The plug-in's window connects to $DISPLAY, so a server of our own is announced there
// for as long as it runs (a later editor of the same run starts its own again).
struct OwnDisplay
{
  // The body reads the member, because s is empty after the move. The overwrite argument 1 is
  // needed for a DISPLAY that exists but is empty.
  explicit OwnDisplay(std::unique_ptr<hosting::XvfbServer> s) : server(std::move(s))
  {
    ::setenv("DISPLAY", server->display().c_str(), 1);
  }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;
  // The body runs before the server member is destroyed, so DISPLAY stops naming the server before
  // it goes.
  ~OwnDisplay() { ::unsetenv("DISPLAY"); }
  std::unique_ptr<hosting::XvfbServer> server;
};

std::unique_ptr<OwnDisplay> EnsureDisplay()
{
  const char* display = std::getenv("DISPLAY");
  // A null result means that a display is already there and the caller has nothing to clean up.
  if (display != nullptr && *display != '\0') {
    return nullptr;
  }
  if (!hosting::XvfbServer::available()) {
    throw std::runtime_error("no X display: DISPLAY is not set and Xvfb is not installed");
  }
  // Wide and tall enough for the editor at content scale 3 (3474 x 465).
  return std::make_unique<OwnDisplay>(std::make_unique<hosting::XvfbServer>("3600x600x24"));
}

}  // namespace

hosting::RgbImage capture_editor(hosting::ClapPlugin& plugin, double scale)
{
  // Looks unused but must stay a named variable: a discarded temporary would end the server at the
  // semicolon.
  const auto server = EnsureDisplay();
  return capture_clap_session<ClapEditorWindow<hosting::X11ParentWindow>>(plugin, scale);
}

std::vector<std::string> run_editor(hosting::ClapPlugin& plugin, const EditorRun& run,
                                    std::vector<hosting::ClapOutEvent>& edits)
{
  const auto server = EnsureDisplay();
  return run_clap_session<ClapEditorWindow<hosting::X11ParentWindow>>(plugin, run, edits);
}

hosting::RgbImage capture_editor(hosting::Plugin& plugin, double scale)
{
  const auto server = EnsureDisplay();
  hosting::EmbeddedEditor editor(plugin, {}, scale);
  hosting::RgbImage image;
  image.width = editor.parent().width();
  image.height = editor.parent().height();
  image.pixels = editor.settled_capture();
  return image;
}

std::vector<std::string> run_editor(hosting::Plugin& plugin, const EditorRun& run)
{
  using Clock = std::chrono::steady_clock;
  const auto server = EnsureDisplay();
  hosting::EmbeddedEditor editor(plugin, {}, run.scale);
  // The first 200 ms count towards the running time, but they are pumped in full even if seconds
  // is shorter.
  const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long long>(run.seconds * 1000));
  editor.run_for(std::chrono::milliseconds(200));
  if (run.opened) {
    run.opened();
  }
  while (Clock::now() < end && !(run.stop && run.stop())) {
    editor.run_for(std::chrono::milliseconds(20));
  }
  return {};
}

}  // namespace Vexa::cli
