#pragma once
// The plug-in's HostEditSink over the host's component handler: editor edits become
// beginEdit / performEdit / endEdit, and a right click opens the host's parameter context
// menu through IComponentHandler3 when the host offers it.
//
// Threads: SetHandler on the main thread; the edit calls on the editor's thread. Each call
// takes its own reference on the handler, so a handler replaced meanwhile stays alive
// until the call is done.

#include "framework/host_edit_sink.h"
#include "vst3/edit_controller.h"

#include <cstdint>
#include <mutex>

namespace Vexa {

class PluginInstance;

class ComponentHandlerSink final : public HostEditSink
{
public:
  /// `owner` supplies the view a context menu is opened for (its first open view).
  explicit ComponentHandlerSink(PluginInstance& owner) : instance(owner) {}
  ~ComponentHandlerSink() override;
  ComponentHandlerSink(const ComponentHandlerSink&) = delete;
  ComponentHandlerSink& operator=(const ComponentHandlerSink&) = delete;

  /// Keeps `handler` with a reference of its own, and its IComponentHandler3 when it
  /// answers one; null forgets both. The previous handler is released.
  void SetHandler(vst3::IComponentHandler* handler);
  /// The handler kept (no reference added), or null.
  vst3::IComponentHandler* Handler() const;

  void beginEdit(std::uint32_t id) override;
  void performEdit(std::uint32_t id, double normalized) override;
  void endEdit(std::uint32_t id) override;
  /// createContextMenu(first open view, &id) and popup(x, y). False without an
  /// IComponentHandler3, without an open view or when the host makes no menu.
  bool popupContextMenu(std::uint32_t id, std::int32_t x, std::int32_t y) override;

private:
  vst3::IComponentHandler* AcquireHandler() const;
  vst3::IComponentHandler3* AcquireHandler3() const;

  PluginInstance& instance;
  mutable std::mutex mutex;
  vst3::IComponentHandler* handler = nullptr;    // one reference held
  vst3::IComponentHandler3* handler3 = nullptr;  // one reference held
};

}  // namespace Vexa
