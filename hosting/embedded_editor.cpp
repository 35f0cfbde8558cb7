/*
 * Opens a plug-in's editor inside an X11 parent window, captures its picture and closes it again.
 * The constructor asks the view for its platform support and size before it makes a window, and
 * throws at the first step that fails. Afterwards the view, the frame and the window live together
 * until the destructor detaches the view.
 */
#include "hosting/embedded_editor.h"

#include "hosting/native_view.h"

#include <stdexcept>

namespace Vexa::hosting {

EmbeddedEditor::EmbeddedEditor(Plugin& plugin, const std::string& display, double scale)
{
  if (plugin.controller() == nullptr) {
    throw std::runtime_error("the plug-in has no edit controller, so no editor");
  }
  plug_view = Ptr<vst3::IPlugView>::adopt(plugin.controller()->createView("editor"));
  if (!plug_view) {
    throw std::runtime_error("the plug-in has no editor view");
  }
  if (plug_view->isPlatformTypeSupported(vst3::kPlatformTypeX11EmbedWindowID) != vst3::kResultTrue) {
    throw std::runtime_error("the plug-in's editor cannot be embedded in an X11 window");
  }
  // The scale goes in before getSize, so that the size read next can already reflect it.
  if (scale > 0) {
    set_content_scale(*plug_view, scale);
  }
  // Both differences become the window's size, so they must be positive: left 0, top 0, right 800,
  // bottom 600 gives 800 by 600.
  if (plug_view->getSize(&rect) != vst3::kResultOk || rect.right - rect.left <= 0 || rect.bottom - rect.top <= 0) {
    throw std::runtime_error("the plug-in's editor reports no usable size");
  }
  parent_window = std::make_unique<X11ParentWindow>(rect.right - rect.left, rect.bottom - rect.top, display);
  plug_frame = make_ref<PlugFrame>();
  plug_view->setFrame(plug_frame.get());
  if (plug_view->attached(parent_window->handle(), vst3::kPlatformTypeX11EmbedWindowID) != vst3::kResultOk) {
    // A constructor that throws gets no destructor call, so the frame is taken back from the view
    // here.
    plug_view->setFrame(nullptr);
    throw std::runtime_error("the plug-in's editor refused to open in the parent window");
  }
  attached = true;
}

EmbeddedEditor::~EmbeddedEditor()
{
  if (attached) {
    plug_view->removed();
  }
  plug_view->setFrame(nullptr);
  plug_view.reset();
  parent_window.reset();
}

std::vector<std::uint32_t> EmbeddedEditor::settled_capture(std::chrono::milliseconds timeout)
{
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  run_for(std::chrono::milliseconds(100));
  std::vector<std::uint32_t> last = parent_window->capture();
  for (;;) {
    run_for(std::chrono::milliseconds(100));
    std::vector<std::uint32_t> now = parent_window->capture();
    if (now == last) {
      return now;
    }
    // Checked only after two captures differ, so a matching pair is returned even past the
    // deadline, and a timeout of 0 still compares one pair.
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the editor's picture did not settle");
    }
    last = std::move(now);
  }
}

}  // namespace Vexa::hosting
