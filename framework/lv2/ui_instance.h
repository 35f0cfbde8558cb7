#pragma once
// One LV2 X11 UI: the class's plug-in object with its editor panel, used only for its
// parameter table and the panel (it processes no audio), shown in a child window of the
// host's ui:parent window. It talks to the DSP through ports only, so the host may run it
// in another process: port_event sets a knob from a parameter port's plain value, and the
// panel's edits go out through write_function as plain floats, between ui:touch grab and
// release when the host offers ui:touch. The host's idle calls are the event loop: each
// handles the waiting window events and, once per redraw period, redraws.
//
// Threads: everything on the host's UI thread.

#include "framework/host_edit_sink.h"
#include "framework/iplug_vst3.h"
#include "framework/lv2/bundle_layout.h"
#include "framework/module_class.h"
#include "gui/platform/platform_window.h"

#include <lv2/ui/ui.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace Vexa::lv2 {

class UiInstance final : public HostEditSink
{
public:
  /// Opens the panel's window inside the ui:parent window, drawn at the host's
  /// ui:scaleFactor (options, with urid:map) or else at the desktop's own scale, and
  /// reports its size through ui:resize when offered. Throws when there is no parent window or it cannot be opened.
  UiInstance(const ModuleClass& cls, LV2UI_Write_Function write, LV2UI_Controller controller,
             const LV2_Feature* const* features);
  ~UiInstance() override;

  /// The X11 window id of the panel's window.
  LV2UI_Widget Widget() const;
  /// A float (format 0) on a parameter port sets that parameter's knob; anything else is
  /// ignored.
  void PortEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);
  /// Handles the window's events; redraws once per redraw period. 0 while open, 1 once
  /// the window is gone.
  int Idle();

  // HostEditSink: the panel's edits, as port writes and touches.
  void beginEdit(std::uint32_t id) override;
  void performEdit(std::uint32_t id, double normalized) override;
  void endEdit(std::uint32_t id) override;
  bool popupContextMenu(std::uint32_t id, std::int32_t x, std::int32_t y) override;

private:
  std::unique_ptr<IPlugVST3> plug;
  PortLayout layout;
  LV2UI_Write_Function write;
  LV2UI_Controller controller;
  const LV2UI_Touch* touch = nullptr;
  std::unique_ptr<gui::PlatformWindow> window;
  std::chrono::milliseconds period;
  std::chrono::steady_clock::time_point lastTick;
};

}  // namespace Vexa::lv2
