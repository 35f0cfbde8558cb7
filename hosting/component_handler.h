#pragma once

// The host's component handler: records every call a controller makes, for tests to
// read, and optionally forwards each one (a DAW forwards performEdit to the processor).

#include "hosting/ref_counted.h"
#include "vst3/edit_controller.h"
#include "vst3/view.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Vexa::hosting {

/// One recorded call.
struct HandlerCall
{
  enum class Kind {
    BeginEdit,
    PerformEdit,
    EndEdit,
    RestartComponent,
    SetDirty,
    RequestOpenEditor,
    StartGroupEdit,
    FinishGroupEdit,
    CreateContextMenu,
  };
  Kind kind;
  vst3::ParamID id = vst3::kNoParamId;  // edits and CreateContextMenu (kNoParamId when null)
  vst3::ParamValue value = 0;           // PerformEdit
  vst3::int32 flags = 0;                // RestartComponent flags; SetDirty state
  std::string name;                     // RequestOpenEditor
};

/// A host context menu that records what the plug-in adds and shows nothing. popup returns
/// kResultOk at once; a test picks an item with choose().
class ContextMenu final : public RefCounted<vst3::IContextMenu>
{
public:
  struct Item
  {
    vst3::IContextMenuItem item;
    Ptr<vst3::IContextMenuTarget> target;
  };

  const std::vector<Item>& items() const noexcept { return entries; }
  int popups() const noexcept { return popup_count; }
  /// Where the last popup was asked for.
  vst3::UCoord popup_x() const noexcept { return last_x; }
  vst3::UCoord popup_y() const noexcept { return last_y; }
  /// Runs the target of the item with `tag` as if the user chose it; kResultFalse when none.
  vst3::tresult choose(vst3::int32 tag);

  vst3::int32 ABI_CALL getItemCount() override { return static_cast<vst3::int32>(entries.size()); }
  vst3::tresult ABI_CALL getItem(vst3::int32 index, vst3::IContextMenuItem* item,
                                 vst3::IContextMenuTarget** target) override;
  vst3::tresult ABI_CALL addItem(const vst3::IContextMenuItem* item, vst3::IContextMenuTarget* target) override;
  vst3::tresult ABI_CALL removeItem(const vst3::IContextMenuItem* item, vst3::IContextMenuTarget* target) override;
  vst3::tresult ABI_CALL popup(vst3::UCoord x, vst3::UCoord y) override;

private:
  std::vector<Item> entries;
  int popup_count = 0;
  vst3::UCoord last_x = 0, last_y = 0;
};

/// IComponentHandler 1 to 3. Every call is recorded under a lock (a plug-in may call
/// from its editor's thread) and answered kResultOk.
class ComponentHandler final
  : public RefCounted<vst3::IComponentHandler, vst3::IComponentHandler2, vst3::IComponentHandler3>
{
public:
  /// A copy of the record, oldest first.
  std::vector<HandlerCall> calls() const;
  /// Only the calls of one kind.
  std::vector<HandlerCall> calls(HandlerCall::Kind kind) const;
  void clear();
  /// Called after each record (on the caller's thread, without the record's lock held).
  void set_listener(std::function<void(const HandlerCall&)> listener);
  /// The menu made by the last createContextMenu, or null.
  Ptr<ContextMenu> last_menu() const;

  vst3::tresult ABI_CALL beginEdit(vst3::ParamID id) override;
  vst3::tresult ABI_CALL performEdit(vst3::ParamID id, vst3::ParamValue value) override;
  vst3::tresult ABI_CALL endEdit(vst3::ParamID id) override;
  vst3::tresult ABI_CALL restartComponent(vst3::int32 flags) override;
  vst3::tresult ABI_CALL setDirty(vst3::TBool state) override;
  vst3::tresult ABI_CALL requestOpenEditor(vst3::FIDString name) override;
  vst3::tresult ABI_CALL startGroupEdit() override;
  vst3::tresult ABI_CALL finishGroupEdit() override;
  vst3::IContextMenu* ABI_CALL createContextMenu(vst3::IPlugView* view, const vst3::ParamID* paramId) override;

private:
  vst3::tresult record(HandlerCall call);

  mutable std::mutex mutex;
  std::vector<HandlerCall> record_list;
  std::function<void(const HandlerCall&)> on_call;
  Ptr<ContextMenu> menu;
};

}  // namespace Vexa::hosting
