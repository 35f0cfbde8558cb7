/*
 * Keeps a log of the calls a plug-in's controller makes to its host, and provides menus that tests
 * can operate without a screen. The handler's interface methods pack their arguments into a
 * HandlerCall and pass it to record(), which appends it under the mutex and then forwards it to
 * the listener. createContextMenu also keeps a reference to the new menu, so a test can fetch it
 * with last_menu() and run an entry through choose().
 */
#include "hosting/component_handler.h"

namespace Vexa::hosting {

vst3::tresult ContextMenu::choose(vst3::int32 tag)
{
  for (const Item& e : entries) {
    // An entry without a target is passed over, so a later entry with the same tag can still run.
    if (e.item.tag == tag && e.target) {
      return e.target->executeMenuItem(tag);
    }
  }
  return vst3::kResultFalse;
}

vst3::tresult ContextMenu::getItem(vst3::int32 index, vst3::IContextMenuItem* item, vst3::IContextMenuTarget** target)
{
  // With two entries, indexes 0 and 1 pass, while -1 and 2 are refused before either output is
  // written.
  if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
    return vst3::kInvalidArgument;
  }
  if (item) {
    *item = entries[static_cast<std::size_t>(index)].item;
  }
  if (target) {
    *target = entries[static_cast<std::size_t>(index)].target.get();
  }
  return vst3::kResultOk;
}

vst3::tresult ContextMenu::addItem(const vst3::IContextMenuItem* item, vst3::IContextMenuTarget* target)
{
  if (item == nullptr) {
    return vst3::kInvalidArgument;
  }
  entries.push_back({*item, Ptr<vst3::IContextMenuTarget>::share(target)});
  return vst3::kResultOk;
}

vst3::tresult ContextMenu::removeItem(const vst3::IContextMenuItem* item, vst3::IContextMenuTarget* target)
{
  if (item == nullptr) {
    return vst3::kInvalidArgument;
  }
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // Tag and target must both match. Only the first match goes, so an entry added twice needs two
    // removals.
    if (it->item.tag == item->tag && it->target.get() == target) {
      entries.erase(it);
      return vst3::kResultOk;
    }
  }
  return vst3::kResultFalse;
}

vst3::tresult ContextMenu::popup(vst3::UCoord x, vst3::UCoord y)
{
  ++popup_count;
  last_x = x;
  last_y = y;
  return vst3::kResultOk;
}

std::vector<HandlerCall> ComponentHandler::calls() const
{
  std::lock_guard lock(mutex);
  // The copy is made before the guard releases the mutex, so later calls don't alter the caller's
  // list.
  return record_list;
}

std::vector<HandlerCall> ComponentHandler::calls(HandlerCall::Kind kind) const
{
  std::lock_guard lock(mutex);
  std::vector<HandlerCall> out;
  for (const HandlerCall& c : record_list) {
    if (c.kind == kind) {
      out.push_back(c);
    }
  }
  return out;
}

void ComponentHandler::clear()
{
  std::lock_guard lock(mutex);
  record_list.clear();
}

void ComponentHandler::set_listener(std::function<void(const HandlerCall&)> listener)
{
  std::lock_guard lock(mutex);
  on_call = std::move(listener);
}

Ptr<ContextMenu> ComponentHandler::last_menu() const
{
  std::lock_guard lock(mutex);
  return menu;
}

vst3::tresult ComponentHandler::record(HandlerCall call)
{
  std::function<void(const HandlerCall&)> listener;
  {
    std::lock_guard lock(mutex);
    record_list.push_back(call);
    // Copied under the lock but called after it is released: the mutex is not recursive, so a
    // listener that calls calls() or clear() would otherwise deadlock. By then the call is already
    // in the list.
    listener = on_call;
  }
  if (listener) {
    listener(call);
  }
  return vst3::kResultOk;
}

vst3::tresult ComponentHandler::beginEdit(vst3::ParamID id)
{
  return record({HandlerCall::Kind::BeginEdit, id, 0, 0, {}});
}

vst3::tresult ComponentHandler::performEdit(vst3::ParamID id, vst3::ParamValue value)
{
  return record({HandlerCall::Kind::PerformEdit, id, value, 0, {}});
}

vst3::tresult ComponentHandler::endEdit(vst3::ParamID id) { return record({HandlerCall::Kind::EndEdit, id, 0, 0, {}}); }

vst3::tresult ComponentHandler::restartComponent(vst3::int32 flags)
{
  return record({HandlerCall::Kind::RestartComponent, vst3::kNoParamId, 0, flags, {}});
}

vst3::tresult ComponentHandler::setDirty(vst3::TBool state)
{
  return record({HandlerCall::Kind::SetDirty, vst3::kNoParamId, 0, state, {}});
}

vst3::tresult ComponentHandler::requestOpenEditor(vst3::FIDString name)
{
  // A null name is stored as empty text, because a std::string must not be built from a null
  // pointer.
  return record({HandlerCall::Kind::RequestOpenEditor, vst3::kNoParamId, 0, 0, name ? name : ""});
}

vst3::tresult ComponentHandler::startGroupEdit()
{
  return record({HandlerCall::Kind::StartGroupEdit, vst3::kNoParamId, 0, 0, {}});
}

vst3::tresult ComponentHandler::finishGroupEdit()
{
  return record({HandlerCall::Kind::FinishGroupEdit, vst3::kNoParamId, 0, 0, {}});
}

vst3::IContextMenu* ComponentHandler::createContextMenu(vst3::IPlugView* /*view*/, const vst3::ParamID* paramId)
{
  Ptr<ContextMenu> made = make_ref<ContextMenu>();
  {
    // This scope must end before record(), which locks the same mutex. Storing the menu first lets
    // the listener find it through last_menu().
    std::lock_guard lock(mutex);
    menu = made;
  }
  record({HandlerCall::Kind::CreateContextMenu, paramId ? *paramId : vst3::kNoParamId, 0, 0, {}});
  return made.detach();  // the caller's reference; we keep ours in `menu`
}

}  // namespace Vexa::hosting
