#pragma once
// The plug-in's editor panel in a window of the host's (CLAP extension "clap.gui"): an
// X11 child window on Linux, ticked by a host timer (timer-support) and woken by the host
// watching the display's descriptor (posix-fd-support, when offered); an HWND child
// window on Windows, which runs its own timer. Embedded only; not resizable by the user,
// but drawn at the host's content scale (set_scale) or else the desktop's.
//
// Threads: every call on the host's main thread.

#include "clap/gui.h"
#include "gui/editor_host.h"
#include "gui/platform/platform_window.h"

#include <cstdint>
#include <memory>

namespace Vexa {

class ClapPluginInstance;

class ClapEditor
{
public:
  explicit ClapEditor(ClapPluginInstance& owner);
  /// Unregisters the timer and descriptor and closes the window.
  ~ClapEditor();
  ClapEditor(const ClapEditor&) = delete;
  ClapEditor& operator=(const ClapEditor&) = delete;

  /// The extension tables; PosixFdTable is null where descriptors do not drive the window.
  static const clap::clap_plugin_gui* GuiTable();
  static const clap::clap_plugin_timer_support* TimerTable();
  static const clap::clap_plugin_posix_fd_support* PosixFdTable();
  /// This platform's window api, embedded; nothing floating.
  static bool Supports(const char* api, bool floating);
  static const char* PreferredApi();

  /// Opens the panel inside the host's window; false when already open, for another api,
  /// without a parent, or (Linux) when the host refuses the timer.
  bool SetParent(const clap::clap_window& window);
  /// gui.set_scale: the panel drawn `scale` times larger (within the editor's limits);
  /// an open window follows and the host is asked for the new size. False for a scale
  /// that is not a finite positive number.
  bool SetScale(double scale);
  void OnTimer(clap::clap_id id);
  void OnFd(int fd);

private:
  void Close();
  void ApplyScale(gui::EditorAttachment& panel, double scale);

  ClapPluginInstance& owner;
  std::unique_ptr<gui::PlatformWindow> window;
  const void* shownSurface = nullptr;
  bool timerRegistered = false;
  clap::clap_id timerId = clap::CLAP_INVALID_ID;
  int fdRegistered = -1;
  bool hostScaled = false;  // the host called set_scale: the desktop's factor is not used
};

}  // namespace Vexa
