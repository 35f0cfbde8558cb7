#pragma once
// The view createView("editor") returns. It is bound to its instance for its whole life:
// it holds a reference on the instance and stands in the instance's view list from
// creation until its destruction (or until the instance is terminated).
//
// Without an editor (the plug-in's config says it has none, or none is attached) it answers
// as a plug-in without an editor: isPlatformTypeSupported, attached and getSize
// kResultFalse. With one, the size and the redraw period are the editor's own, and the
// window shows the surface the editor hands out (gui::EditorAttachment).
//
// With one, attached() opens the plug-in's editor surface in a platform window inside the
// host's window. On Linux that window lives on the host's run loop, which the view takes
// from its frame (queryInterface IRunLoop): without a frame that answers one, attached()
// fails and creates nothing. One view at a time can show an instance's surface.
//
// Content scale (IPlugViewContentScaleSupport): the host's factor goes to the editor
// (gui::EditorAttachment::SetContentScale, limited to 1 ... 3), getSize answers the scaled
// size from then on and an open window follows at once, with a resizeView to the frame.
// A view the host never gives a factor takes the desktop's own for its parent window when
// it is attached (gui::NativeContentScale: the monitor's DPI on Windows, Xft.dpi on X11).
//
// Threads: every call on the host's UI thread, which then also runs the editor.

#include "framework/vst3/module_object.h"
#include "gui/platform/platform_window.h"
#include "vst3/view.h"

#include <atomic>
#include <memory>

namespace Vexa {

class EditorRunLoop;
class PluginInstance;

class EditorView final : public ModuleObject<vst3::IPlugView, vst3::IPlugViewContentScaleSupport>
{
public:
  /// Reference count 1; adds a reference on `owner` and enters its view list.
  explicit EditorView(PluginInstance& owner);
  EditorView(const EditorView&) = delete;
  EditorView& operator=(const EditorView&) = delete;

  // FUnknown (ModuleObject): FUnknown, IPlugView and IPlugViewContentScaleSupport.
  // TryAddRef serves the instance's view list, whose views may be going away.

  /// kResultTrue only for the editor's platform type, and only with an editor.
  vst3::tresult ABI_CALL isPlatformTypeSupported(vst3::FIDString type) override;
  /// Without an editor kResultFalse. For the editor's platform type: opens the editor's
  /// window in `parent` and connects it to the frame's run loop; kResultOk. kResultFalse,
  /// with nothing created, when the view is already open, `parent` is null or no window,
  /// the frame offers no run loop (Linux), or another view shows the editor. For any
  /// other type: keeps `parent` without opening anything; kResultOk.
  vst3::tresult ABI_CALL attached(void* parent, vst3::FIDString type) override;
  /// Unregisters from the run loop, closes the window (a held press ends, an open value
  /// entry is confirmed) and forgets the parent window; kResultOk. The frame is kept
  /// until the view is released or setFrame replaces it, so attached() may open the
  /// window again (a host moving the editor between windows), also after removed twice.
  vst3::tresult ABI_CALL removed() override;
  vst3::tresult ABI_CALL onWheel(float distance) override;
  vst3::tresult ABI_CALL onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  vst3::tresult ABI_CALL onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  /// With an editor: (0, 0, its width, its height), kResultOk. Without one kResultFalse.
  vst3::tresult ABI_CALL getSize(vst3::ViewRect* size) override;
  /// Stores the rectangle; kResultOk (kInvalidArgument for null).
  vst3::tresult ABI_CALL onSize(vst3::ViewRect* newSize) override;
  vst3::tresult ABI_CALL onFocus(vst3::TBool state) override;
  /// Keeps `frame` with a reference (null releases it); kResultOk. While the window is
  /// open, its run-loop registrations move from the old frame to the new one (none while
  /// the new one has no run loop).
  vst3::tresult ABI_CALL setFrame(vst3::IPlugFrame* frame) override;
  vst3::tresult ABI_CALL canResize() override;
  vst3::tresult ABI_CALL checkSizeConstraint(vst3::ViewRect* rect) override;

  /// IPlugViewContentScaleSupport. Without an editor kResultFalse; a factor that is not a
  /// finite number above 0 kInvalidArgument. Otherwise the editor draws at the factor
  /// limited to 1 ... 3, getSize answers its size, an open window takes it at once and
  /// the frame gets resizeView with (0, 0, width, height) when the size changed; kResultOk
  /// (kOutOfMemory, the size unchanged, when the larger buffer cannot be had).
  vst3::tresult ABI_CALL setContentScaleFactor(ScaleFactor factor) override;

  /// What the host last told the view, for inspection.
  void* Parent() const { return parent; }
  vst3::IPlugFrame* Frame() const { return frame; }
  const vst3::ViewRect& Rect() const { return rect; }
  /// Whether the editor's window is open.
  bool WindowOpen() const { return window != nullptr; }

private:
  ~EditorView() override;  // closes a window still open, leaves the view list, releases the instance

  /// The plug-in's editor when its config announces one, else null.
  gui::EditorAttachment* Editor() const;

  vst3::tresult OpenWindow(void* parentWindow);
  void CloseWindow();
  /// The editor at `factor`; an open window follows and the frame is asked to resize.
  void ApplyScale(gui::EditorAttachment& editor, double factor);

  PluginInstance& instance;
  vst3::IPlugFrame* frame = nullptr;  // one reference held
  void* parent = nullptr;
  vst3::ViewRect rect{};
  std::unique_ptr<gui::PlatformWindow> window;  // open from attached to removed
  std::unique_ptr<EditorRunLoop> runLoop;       // Linux: drives `window`
  gui::IGraphics* shownSurface = nullptr;       // the surface `window` shows
  bool hostScaled = false;                      // the host has set a content scale
};

}  // namespace Vexa
