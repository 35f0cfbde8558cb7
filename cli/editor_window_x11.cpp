#include "cli/editor_window.h"

#include "hosting/embedded_editor.h"
#include "hosting/xvfb_server.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace Vexa::cli {

namespace {

// The plug-in's window connects to $DISPLAY, so a server of our own is announced there.
std::unique_ptr<hosting::XvfbServer> EnsureDisplay()
{
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') {
    return nullptr;
  }
  if (!hosting::XvfbServer::available()) {
    throw std::runtime_error("no X display: DISPLAY is not set and Xvfb is not installed");
  }
  // Wide and tall enough for the editor at content scale 3 (3474 x 465).
  auto server = std::make_unique<hosting::XvfbServer>("3600x600x24");
  ::setenv("DISPLAY", server->display().c_str(), 1);
  return server;
}

}  // namespace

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
