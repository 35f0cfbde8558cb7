#pragma once

// A plug-in's editor opened the way a Linux DAW opens it: createView("editor"),
// isPlatformTypeSupported("X11EmbedWindowID"), setContentScaleFactor (where the view
// has it), getSize, a top-level parent window of that
// size, setFrame (our PlugFrame, which is also the run loop), attached(parent). Closing
// is removed() then setFrame(null), as DAWs do it.
//
// Threads: one thread at a time; the caller pumps the run loop (frame()) on it.

#include "hosting/plug_frame.h"
#include "hosting/plugin.h"
#include "hosting/ref_counted.h"
#include "hosting/x11_parent_window.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vexa::hosting {

class EmbeddedEditor
{
public:
  /// Opens the editor of `plugin` (which must outlive this object) at content scale
  /// `scale` (0: none given, as a host that says nothing about scaling) in a new parent
  /// window on `display` (empty: $DISPLAY). Throws
  /// std::runtime_error (one line) when the plug-in has no view, does not support X11
  /// embedding, cannot take the scale (set_content_scale), reports no usable size, refuses
  /// attached(), or no parent window can be made.
  explicit EmbeddedEditor(Plugin& plugin, const std::string& display = {}, double scale = 1.0);
  /// removed(), setFrame(null), then the view and the parent window go.
  ~EmbeddedEditor();
  EmbeddedEditor(const EmbeddedEditor&) = delete;
  EmbeddedEditor& operator=(const EmbeddedEditor&) = delete;

  vst3::IPlugView* view() const noexcept { return plug_view.get(); }
  PlugFrame& frame() const noexcept { return *plug_frame; }
  X11ParentWindow& parent() const noexcept { return *parent_window; }
  /// The size getSize reported.
  const vst3::ViewRect& size() const noexcept { return rect; }

  /// Pumps the run loop for `duration`.
  void run_for(std::chrono::milliseconds duration) { plug_frame->run_for(duration); }
  /// Pumps the run loop until the parent window shows the same picture in two captures
  /// 100 ms apart, and returns that picture (X11ParentWindow::capture). Throws
  /// std::runtime_error when it keeps changing for `timeout`.
  std::vector<std::uint32_t> settled_capture(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
  Ptr<vst3::IPlugView> plug_view;
  Ptr<PlugFrame> plug_frame;
  std::unique_ptr<X11ParentWindow> parent_window;
  vst3::ViewRect rect{};
  bool attached = false;
};

}  // namespace Vexa::hosting
