/*
 * Forwards editor edits to the host's current component handler while letting that handler be
 * replaced during a call. Outside the destructor the two handler pointers are read and changed
 * under the mutex, and addRef is the only host method called while it is held. An edit takes a
 * counted reference, drops the lock, calls the host and releases. Until SetHandler supplies a
 * handler, edits do nothing and a menu request gives false.
 */
#include "framework/vst3/component_handler_sink.h"

#include "framework/vst3/instance.h"

#include <utility>

namespace Vexa {
namespace {

template <typename I>
void ReleaseIfAny(I* object)
{
  if (object != nullptr) {
    object->release();
  }
}

}  // namespace

ComponentHandlerSink::~ComponentHandlerSink()
{
  ReleaseIfAny(handler3);
  ReleaseIfAny(handler);
}

void ComponentHandlerSink::SetHandler(vst3::IComponentHandler* newHandler)
{
  vst3::IComponentHandler3* newHandler3 = nullptr;
  if (newHandler != nullptr) {
    // Counted before the old handler is released, so passing in the one already kept can't drop
    // its last reference.
    newHandler->addRef();
    void* h3 = nullptr;
    // queryInterface returns an already counted reference, so this pointer gets no addRef of its
    // own.
    if (newHandler->queryInterface(vst3::IComponentHandler3::iid, &h3) == vst3::kResultOk && h3 != nullptr) {
      newHandler3 = static_cast<vst3::IComponentHandler3*>(h3);
    }
  }
  vst3::IComponentHandler* oldHandler = nullptr;
  vst3::IComponentHandler3* oldHandler3 = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex);
    oldHandler = std::exchange(handler, newHandler);
    oldHandler3 = std::exchange(handler3, newHandler3);
  }
  // Released outside the lock: the host's release may do anything.
  ReleaseIfAny(oldHandler3);
  ReleaseIfAny(oldHandler);
}

vst3::IComponentHandler* ComponentHandlerSink::Handler() const
{
  std::lock_guard<std::mutex> guard(mutex);
  return handler;
}

vst3::IComponentHandler* ComponentHandlerSink::AcquireHandler() const
{
  std::lock_guard<std::mutex> guard(mutex);
  // The reference must be added under the lock; otherwise SetHandler could release the last one
  // between reading the pointer and counting it.
  if (handler != nullptr) {
    handler->addRef();
  }
  return handler;
}

vst3::IComponentHandler3* ComponentHandlerSink::AcquireHandler3() const
{
  std::lock_guard<std::mutex> guard(mutex);
  if (handler3 != nullptr) {
    handler3->addRef();
  }
  return handler3;
}

void ComponentHandlerSink::beginEdit(std::uint32_t id)
{
  if (vst3::IComponentHandler* h = AcquireHandler()) {
    h->beginEdit(id);
    h->release();
  }
}

void ComponentHandlerSink::performEdit(std::uint32_t id, double normalized)
{
  if (vst3::IComponentHandler* h = AcquireHandler()) {
    h->performEdit(id, normalized);
    h->release();
  }
}

void ComponentHandlerSink::endEdit(std::uint32_t id)
{
  if (vst3::IComponentHandler* h = AcquireHandler()) {
    h->endEdit(id);
    h->release();
  }
}

bool ComponentHandlerSink::popupContextMenu(std::uint32_t id, std::int32_t x, std::int32_t y)
{
  vst3::IComponentHandler3* h3 = AcquireHandler3();
  if (h3 == nullptr) {
    return false;
  }
  vst3::IPlugView* view = instance.AcquireFirstView();
  bool shown = false;
  if (view != nullptr) {
    const vst3::ParamID param = id;
    if (vst3::IContextMenu* menu = h3->createContextMenu(view, &param)) {
      menu->popup(x, y);
      menu->release();
      // Records that the host made a menu; what popup answers isn't looked at.
      shown = true;
    }
    view->release();
  }
  h3->release();
  return shown;
}

}  // namespace Vexa
