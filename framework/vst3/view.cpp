#include "framework/vst3/view.h"

#include "framework/shown_surfaces.h"
#include "framework/vst3/editor_run_loop.h"
#include "framework/vst3/editor_view_config.h"
#include "framework/vst3/instance.h"
#include "gui/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace Vexa {
namespace {

#if !VEXA_VST3_WINDOWS
bool HasRunLoop(vst3::IPlugFrame* frame)
{
  void* loop = nullptr;
  if (frame == nullptr || frame->queryInterface(vst3::Linux::IRunLoop::iid, &loop) != vst3::kResultOk ||
      loop == nullptr) {
    return false;
  }
  static_cast<vst3::Linux::IRunLoop*>(loop)->release();
  return true;
}
#endif

}  // namespace

gui::EditorAttachment* EditorView::Editor() const
{
  IPlugVST3& plug = instance.Plug();
  return plug.Config().hasEditor ? plug.GetEditor() : nullptr;
}

EditorView::EditorView(PluginInstance& owner) : instance(owner)
{
  instance.AddView(this);
  instance.addRef();
}

EditorView::~EditorView()
{
  CloseWindow();  // a host that never called removed
  if (frame != nullptr) {
    frame->release();
  }
  instance.RemoveView(this);
  instance.release();  // may destroy the instance: nothing of it is touched afterwards
}

vst3::tresult EditorView::isPlatformTypeSupported(vst3::FIDString type)
{
  if (Editor() == nullptr || type == nullptr) {
    return vst3::kResultFalse;
  }
  return std::strcmp(type, kEditorPlatformType) == 0 ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::tresult EditorView::attached(void* parentWindow, vst3::FIDString type)
{
  if (Editor() == nullptr || window != nullptr) {
    return vst3::kResultFalse;
  }
  if (type == nullptr || std::strcmp(type, kEditorPlatformType) != 0) {
    parent = parentWindow;  // kept, but nothing can be opened in it
    return vst3::kResultOk;
  }
  try {
    const vst3::tresult result = OpenWindow(parentWindow);
    if (result == vst3::kResultOk && !hostScaled) {
      ApplyScale(*Editor(), gui::NativeContentScale(parentWindow));
    }
    return result;
  } catch (...) {
    CloseWindow();
    return vst3::kResultFalse;
  }
}

vst3::tresult EditorView::OpenWindow(void* parentWindow)
{
  gui::EditorAttachment* editor = Editor();
  gui::IGraphics* surface = editor != nullptr ? editor->Surface() : nullptr;
  if (surface == nullptr || parentWindow == nullptr) {
    return vst3::kResultFalse;
  }
#if !VEXA_VST3_WINDOWS
  if (!HasRunLoop(frame)) {
    return vst3::kResultFalse;  // checked first, so nothing is created
  }
#endif
  if (!ClaimSurface(surface)) {
    return vst3::kResultFalse;
  }
  shownSurface = surface;
  window = gui::MakePlatformWindow(*surface);
  if (window == nullptr || !window->Open(parentWindow)) {
    CloseWindow();
    return vst3::kResultFalse;
  }
#if !VEXA_VST3_WINDOWS
  runLoop = std::make_unique<EditorRunLoop>();
  if (!runLoop->Connect(frame, *window, static_cast<vst3::uint64>(editor->TimerPeriodMs()))) {
    CloseWindow();
    return vst3::kResultFalse;
  }
#endif
  parent = parentWindow;
  return vst3::kResultOk;
}

void EditorView::CloseWindow()
{
  if (runLoop != nullptr) {
    runLoop->Disconnect();  // first: no callback may reach a closed window
    runLoop.reset();
  }
  if (window != nullptr) {
    window->Close();
    window.reset();
  }
  if (shownSurface != nullptr) {
    ReleaseSurface(std::exchange(shownSurface, nullptr));
  }
}

vst3::tresult EditorView::removed()
{
  CloseWindow();
  parent = nullptr;
  // The frame stays: a host that moves the open editor to another window calls removed
  // and attached again on this view without a new setFrame.
  return vst3::kResultOk;
}

vst3::tresult EditorView::onWheel(float) { return vst3::kResultFalse; }

vst3::tresult EditorView::onKeyDown(vst3::char16, vst3::int16, vst3::int16) { return vst3::kResultFalse; }

vst3::tresult EditorView::onKeyUp(vst3::char16, vst3::int16, vst3::int16) { return vst3::kResultFalse; }

vst3::tresult EditorView::getSize(vst3::ViewRect* size)
{
  const gui::EditorAttachment* editor = Editor();
  if (editor == nullptr || size == nullptr) {
    return vst3::kResultFalse;
  }
  *size = {0, 0, editor->Width(), editor->Height()};
  return vst3::kResultOk;
}

vst3::tresult EditorView::onSize(vst3::ViewRect* newSize)
{
  if (newSize == nullptr) {
    return vst3::kInvalidArgument;
  }
  rect = *newSize;
  return vst3::kResultOk;
}

vst3::tresult EditorView::onFocus(vst3::TBool) { return vst3::kResultFalse; }

vst3::tresult EditorView::setFrame(vst3::IPlugFrame* newFrame)
{
  if (newFrame != nullptr) {
    newFrame->addRef();
  }
  // An open window leaves the old frame's run loop before that frame is released.
  if (runLoop != nullptr) {
    runLoop->Disconnect();
  }
  if (frame != nullptr) {
    frame->release();
  }
  frame = newFrame;
  if (runLoop != nullptr && window != nullptr && frame != nullptr) {
    try {
      runLoop->Connect(frame, *window, static_cast<vst3::uint64>(shownSurface->TimerPeriodMs()));
    } catch (...) {
      // Out of memory: the window stays open without a run loop, as with a frame lacking one.
    }
  }
  return vst3::kResultOk;
}

vst3::tresult EditorView::setContentScaleFactor(ScaleFactor factor)
{
  gui::EditorAttachment* editor = Editor();
  if (editor == nullptr) {
    return vst3::kResultFalse;
  }
  if (!std::isfinite(factor) || !(factor > 0)) {
    return vst3::kInvalidArgument;
  }
  hostScaled = true;
  try {
    ApplyScale(*editor, factor);
  } catch (...) {
    return vst3::kOutOfMemory;  // the editor keeps the size it had
  }
  return vst3::kResultOk;
}

void EditorView::ApplyScale(gui::EditorAttachment& editor, double factor)
{
  const std::int32_t w = editor.Width(), h = editor.Height();
  editor.SetContentScale(factor);
  if (window == nullptr || (editor.Width() == w && editor.Height() == h)) {
    return;  // a closed view's host reads the new size with getSize before it opens one
  }
  window->SyncSize();
  if (frame != nullptr) {
    vst3::ViewRect size{0, 0, editor.Width(), editor.Height()};
    frame->resizeView(this, &size);
  }
}

vst3::tresult EditorView::canResize() { return vst3::kResultFalse; }

vst3::tresult EditorView::checkSizeConstraint(vst3::ViewRect*) { return vst3::kResultFalse; }

}  // namespace Vexa
