/*
 * Implements the reference-counted view a host embeds, tying its lifetime to the plug-in instance.
 * Construction enters the instance's view list and takes a reference on it; the release that
 * brings the view's own count to zero deletes the view, which undoes both. In between, host calls
 * only record the parent, frame and rectangle, or answer from the editor constants.
 */
#include "host/view.h"

#include "host/editor_view_config.h"
#include "host/instance.h"

#include <cstring>
#include <utility>

namespace Vexa {

EditorView::EditorView(PluginInstance& owner) : instance(owner)
{
  instance.AddView(this);
  instance.addRef();
}

EditorView::~EditorView()
{
  if (frame != nullptr) {
    frame->release();
  }
  // Must come before the release below, which may destroy the list's owner.
  instance.RemoveView(this);
  instance.release();  // may destroy the instance: nothing of it is touched afterwards
}

bool EditorView::TryAddRef() noexcept
{
  vst3::uint32 count = refs.load(std::memory_order_relaxed);
  while (count != 0) {
    // A failed exchange reloads count, so the loop tests for zero again: if it read 1 and the last
    // release gets in first, count becomes 0 and the view is not revived.
    if (refs.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

vst3::tresult EditorView::queryInterface(const char* id, void** obj)
{
  if (obj == nullptr) {
    return vst3::kInvalidArgument;
  }
  *obj = nullptr;
  if (!vst3::uid_equal(id, vst3::FUnknown::iid) && !vst3::uid_equal(id, vst3::IPlugView::iid)) {
    return vst3::kNoInterface;
  }
  *obj = static_cast<vst3::IPlugView*>(this);
  addRef();
  return vst3::kResultOk;
}

vst3::uint32 EditorView::addRef()
{
  return refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

vst3::uint32 EditorView::release()
{
  // Acquire-release ordering makes other threads' earlier writes to the view visible to the thread
  // that deletes it. The result is kept in a local because no member may be read after the delete.
  const vst3::uint32 left = refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    delete this;
  }
  return left;
}

vst3::tresult EditorView::isPlatformTypeSupported(vst3::FIDString type)
{
  if (!kHasEditor || type == nullptr) {
    return vst3::kResultFalse;
  }
  return std::strcmp(type, kEditorPlatformType) == 0 ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::tresult EditorView::attached(void* parentWindow, vst3::FIDString /*type*/)
{
  if (!kHasEditor) {
    return vst3::kResultFalse;
  }
  parent = parentWindow;  // the editor opens its window here (for the editor's type only)
  return vst3::kResultOk;
}

vst3::tresult EditorView::removed()
{
  parent = nullptr;
  if (frame != nullptr) {
    // The member is cleared before the call, so neither a re-entrant call nor the destructor
    // releases this reference again.
    std::exchange(frame, nullptr)->release();
  }
  return vst3::kResultOk;
}

vst3::tresult EditorView::onWheel(float)
{
  return vst3::kResultFalse;
}

vst3::tresult EditorView::onKeyDown(vst3::char16, vst3::int16, vst3::int16)
{
  return vst3::kResultFalse;
}

vst3::tresult EditorView::onKeyUp(vst3::char16, vst3::int16, vst3::int16)
{
  return vst3::kResultFalse;
}

vst3::tresult EditorView::getSize(vst3::ViewRect* size)
{
  if (!kHasEditor || size == nullptr) {
    return vst3::kResultFalse;
  }
  *size = {0, 0, kEditorWidth, kEditorHeight};
  return vst3::kResultOk;
}

vst3::tresult EditorView::onSize(vst3::ViewRect* newSize)
{
  if (newSize == nullptr) {
    return vst3::kInvalidArgument;
  }
  // Only recorded; getSize keeps reporting the fixed editor size.
  rect = *newSize;
  return vst3::kResultOk;
}

vst3::tresult EditorView::onFocus(vst3::TBool)
{
  return vst3::kResultFalse;
}

vst3::tresult EditorView::setFrame(vst3::IPlugFrame* newFrame)
{
  // The new reference is taken first, so passing the frame already held cannot drop its last
  // reference.
  if (newFrame != nullptr) {
    newFrame->addRef();
  }
  if (frame != nullptr) {
    frame->release();
  }
  frame = newFrame;
  return vst3::kResultOk;
}

vst3::tresult EditorView::canResize()
{
  return vst3::kResultFalse;
}

vst3::tresult EditorView::checkSizeConstraint(vst3::ViewRect*)
{
  return vst3::kResultFalse;
}

}  // namespace Vexa
