#pragma once
// Where the framework tells the host about edits made in the editor. The VST3 adapter
// implements it over the host's component handler and sets it with SetHostEditSink;
// no sink set means nobody listens. Called on the editor's thread.

#include <cstdint>

namespace Vexa {

struct HostEditSink
{
  virtual ~HostEditSink() = default;
  virtual void beginEdit(std::uint32_t id) = 0;
  /// `normalized` is exactly the value the control passed.
  virtual void performEdit(std::uint32_t id, double normalized) = 0;
  virtual void endEdit(std::uint32_t id) = 0;
  /// Opens the host's context menu of parameter `id` at (x, y) in editor pixels. Returns
  /// false when the host offers no menu or no view is open.
  virtual bool popupContextMenu(std::uint32_t id, std::int32_t x, std::int32_t y) = 0;
};

}  // namespace Vexa
