#pragma once
// The view createView("editor") returns. It is bound to its instance for its whole life:
// it holds a reference on the instance and stands in the instance's view list from
// creation until its destruction (or until the instance is terminated).
//
// Without an editor (kHasEditor false, editor_view_config.h) it answers as a plug-in
// without an editor: isPlatformTypeSupported, attached and getSize kResultFalse.

#include "vst3/view.h"

#include <atomic>

namespace Vexa {

class PluginInstance;

class EditorView final : public vst3::IPlugView
{
public:
  /// Reference count 1; adds a reference on `owner` and enters its view list.
  explicit EditorView(PluginInstance& owner);
  EditorView(const EditorView&) = delete;
  EditorView& operator=(const EditorView&) = delete;

  /// addRef unless the count has already reached 0 (the view is being destroyed).
  bool TryAddRef() noexcept;

  // FUnknown: FUnknown and IPlugView only.
  vst3::tresult ABI_CALL queryInterface(const char* id, void** obj) override;
  vst3::uint32 ABI_CALL addRef() override;
  vst3::uint32 ABI_CALL release() override;

  /// kResultTrue only for the editor's platform type, and only with an editor.
  vst3::tresult ABI_CALL isPlatformTypeSupported(vst3::FIDString type) override;
  /// Without an editor kResultFalse. With one: keeps `parent`; kResultOk.
  vst3::tresult ABI_CALL attached(void* parent, vst3::FIDString type) override;
  /// Forgets the parent window and releases the frame; kResultOk.
  vst3::tresult ABI_CALL removed() override;
  vst3::tresult ABI_CALL onWheel(float distance) override;
  vst3::tresult ABI_CALL onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  vst3::tresult ABI_CALL onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  /// With an editor: (0, 0, width, height), kResultOk. Without one kResultFalse.
  vst3::tresult ABI_CALL getSize(vst3::ViewRect* size) override;
  /// Stores the rectangle; kResultOk (kInvalidArgument for null).
  vst3::tresult ABI_CALL onSize(vst3::ViewRect* newSize) override;
  vst3::tresult ABI_CALL onFocus(vst3::TBool state) override;
  /// Keeps `frame` with a reference (null releases it); kResultOk.
  vst3::tresult ABI_CALL setFrame(vst3::IPlugFrame* frame) override;
  vst3::tresult ABI_CALL canResize() override;
  vst3::tresult ABI_CALL checkSizeConstraint(vst3::ViewRect* rect) override;

  /// What the host last told the view, for inspection.
  void* Parent() const { return parent; }
  vst3::IPlugFrame* Frame() const { return frame; }
  const vst3::ViewRect& Rect() const { return rect; }

private:
  ~EditorView();  // leaves the view list, releases the instance

  std::atomic<vst3::uint32> refs{1};
  PluginInstance& instance;
  vst3::IPlugFrame* frame = nullptr;  // one reference held
  void* parent = nullptr;
  vst3::ViewRect rect{};
};

}  // namespace Vexa
