/*
 * Opens a plug-in's editor inside a Win32 parent window, either to capture its settled picture or
 * to run it for a while. For a hosting::Plugin, a local Win32Editor performs the opening steps in
 * its constructor and the closing steps in its destructor, so the editor lives exactly as long as
 * the call. The ClapPlugin overloads hand the same work to the shared session templates,
 * instantiated with this platform's parent window.
 */
#include "cli/editor_window.h"

#include "hosting/native_view.h"
#include "hosting/plug_frame.h"
#include "hosting/win32_parent_window.h"

#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace Vexa::cli {

namespace {

// The editor opened the way a Windows DAW opens it: createView("editor"),
// isPlatformTypeSupported("HWND"), setContentScaleFactor, getSize, a top-level parent
// window of that size,
// setFrame, attached(parent). Closing is removed() then setFrame(null).
class Win32Editor
{
public:
  Win32Editor(hosting::Plugin& plugin, double scale)
  {
    if (plugin.controller() == nullptr) {
      throw std::runtime_error("the plug-in has no edit controller, so no editor");
    }
    view = hosting::Ptr<vst3::IPlugView>::adopt(plugin.controller()->createView("editor"));
    if (!view) {
      throw std::runtime_error("the plug-in has no editor view");
    }
    if (view->isPlatformTypeSupported(hosting::kNativeViewType) != vst3::kResultTrue) {
      throw std::runtime_error("the plug-in's editor cannot be embedded in an HWND");
    }
    // Must come before getSize, so that a view which honours the scale reports its scaled size and
    // the parent window is made to fit.
    hosting::set_content_scale(*view, scale);
    vst3::ViewRect rect{};
    if (view->getSize(&rect) != vst3::kResultOk || rect.right - rect.left <= 0 || rect.bottom - rect.top <= 0) {
      throw std::runtime_error("the plug-in's editor reports no usable size");
    }
    parent = std::make_unique<hosting::Win32ParentWindow>(rect.right - rect.left, rect.bottom - rect.top,
                                                          plugin.class_info().name);
    frame = hosting::make_ref<hosting::PlugFrame>();
    // The frame is set before attached, because a view may already call it while attaching.
    view->setFrame(frame.get());
    if (view->attached(parent->handle(), hosting::kNativeViewType) != vst3::kResultOk) {
      // A constructor that throws does not run its destructor, so the frame is taken back here by
      // hand. removed() is left out because attached did not succeed.
      view->setFrame(nullptr);
      throw std::runtime_error("the plug-in's editor refused to open in the parent window");
    }
  }
  ~Win32Editor()
  {
    // The view has to leave its parent while that window still exists. The explicit resets matter
    // as well: members are destroyed in reverse order of declaration, which would let the parent
    // go before the view.
    view->removed();
    view->setFrame(nullptr);
    view.reset();
    parent.reset();
  }
  Win32Editor(const Win32Editor&) = delete;
  Win32Editor& operator=(const Win32Editor&) = delete;

  void run_for(std::chrono::milliseconds duration) { frame->run_for(duration); }
  hosting::Win32ParentWindow& window() { return *parent; }

private:
  hosting::Ptr<vst3::IPlugView> view;
  hosting::Ptr<hosting::PlugFrame> frame;
  std::unique_ptr<hosting::Win32ParentWindow> parent;
};

}  // namespace

hosting::RgbImage capture_editor(hosting::ClapPlugin& plugin, double scale)
{
  return capture_clap_session<ClapEditorWindow<hosting::Win32ParentWindow>>(plugin, scale);
}

std::vector<std::string> run_editor(hosting::ClapPlugin& plugin, const EditorRun& run,
                                    std::vector<hosting::ClapOutEvent>& edits)
{
  return run_clap_session<ClapEditorWindow<hosting::Win32ParentWindow>>(plugin, run, edits);
}

hosting::RgbImage capture_editor(hosting::Plugin& plugin, double scale)
{
  Win32Editor editor(plugin, scale);
  hosting::RgbImage image;
  image.width = editor.window().width();
  image.height = editor.window().height();
  image.pixels = settled_picture([&](std::chrono::milliseconds d) { editor.run_for(d); },
                                 [&] { return editor.window().capture(); });
  return image;
}

std::vector<std::string> run_editor(hosting::Plugin& plugin, const EditorRun& run)
{
  using Clock = std::chrono::steady_clock;
  Win32Editor editor(plugin, run.scale);
  // Sets drop repeats and sort the names, so the result is in alphabetical order, not in order of
  // appearance.
  std::set<std::string> windows, focus;
  // Takes a sample of the moment: a window that comes and goes between two samples, about 20 ms
  // apart, is not listed.
  auto look = [&] {
    for (const std::string& c : editor.window().descendant_classes()) {
      windows.insert(c);
    }
    focus.insert(editor.window().focus_class());
  };
  // The clock starts before the first 200 ms of pumping. With seconds = 0.1 the deadline has
  // passed by the time the loop is reached, yet opened is still called.
  const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long long>(run.seconds * 1000));
  editor.run_for(std::chrono::milliseconds(200));
  look();
  if (run.opened) {
    run.opened();
  }
  // Time is tested first, so stop is not asked again once the deadline has passed.
  while (Clock::now() < end && !(run.stop && run.stop())) {
    editor.run_for(std::chrono::milliseconds(20));
    look();
  }
  std::vector<std::string> seen;
  for (const std::string& c : windows) {
    seen.push_back("window " + c);
  }
  for (const std::string& c : focus) {
    // An empty class name is listed as "focus none".
    seen.push_back("focus " + (c.empty() ? std::string("none") : c));
  }
  return seen;
}

}  // namespace Vexa::cli
