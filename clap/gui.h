/*
 * Function tables and records for a plug-in editor shown inside a host window or floating on its
 * own. The host drives the editor through clap_plugin_gui, and the plug-in asks for size or
 * visibility changes through clap_host_gui. An editor without its own event loop registers timers
 * or file descriptors with the host, which then calls on_timer or on_fd. Members are located by
 * position, so their order is part of the interface.
 */
#pragma once

// Extensions "clap.gui", "clap.timer-support" and "clap.posix-fd-support": an embedded
// editor window and the host's main-thread timers and descriptor watches that drive it.

#include "clap/base.h"
#include "clap/plugin.h"

#include <cstddef>
#include <cstdint>

namespace Vexa::clap {

inline constexpr char CLAP_EXT_GUI[] = "clap.gui";
inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";
inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

// Window system names are matched by their characters, not by address, since host and plug-in each
// hold their own copy of the string.
inline constexpr char CLAP_WINDOW_API_WIN32[] = "win32";
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";
inline constexpr char CLAP_WINDOW_API_WAYLAND[] = "wayland";
inline constexpr char CLAP_WINDOW_API_COCOA[] = "cocoa";

using clap_xwnd = unsigned long;  // 8 bytes on Linux, 4 on Windows
using clap_hwnd = void*;

// A tagged union: api says which member holds the handle, and reading another one misinterprets
// it.
struct clap_window
{
  const char* api;
  union
  {
    void* cocoa;
    clap_xwnd x11;
    clap_hwnd win32;
    void* ptr;
  };
};
// The union begins at byte 8 and takes 8 bytes on both platforms, because its pointers are 8 bytes
// wide even where clap_xwnd is only 4.
static_assert(sizeof(clap_window) == 16 && offsetof(clap_window, x11) == 8 && offsetof(clap_window, win32) == 8);
#if VEXA_CLAP_WINDOWS
static_assert(sizeof(clap_xwnd) == 4);
#else
static_assert(sizeof(clap_xwnd) == 8);
#endif

struct clap_gui_resize_hints
{
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;
  // The ratio is a pair of integers, such as 16 and 9, and matters only when preserve_aspect_ratio
  // is true.
  std::uint32_t aspect_ratio_width;
  std::uint32_t aspect_ratio_height;
};
// The three bools take bytes 0 to 2, and one padding byte puts the width at 4.
static_assert(sizeof(clap_gui_resize_hints) == 12 && offsetof(clap_gui_resize_hints, aspect_ratio_width) == 4);

// create comes before the calls that act on the editor, and destroy ends its life. An embedded
// editor is scaled and sized, then given its parent by set_parent, then shown; a floating one uses
// set_transient and suggest_title instead of a parent.
struct clap_plugin_gui
{
  bool(CLAP_ABI* is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
  bool(CLAP_ABI* get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
  bool(CLAP_ABI* create)(const clap_plugin* plugin, const char* api, bool is_floating);
  void(CLAP_ABI* destroy)(const clap_plugin* plugin);
  bool(CLAP_ABI* set_scale)(const clap_plugin* plugin, double scale);
  bool(CLAP_ABI* get_size)(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
  bool(CLAP_ABI* can_resize)(const clap_plugin* plugin);
  bool(CLAP_ABI* get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
  // Both pointers are read and written: the host passes a proposed size and gets back a nearby one
  // the editor can take, which it can then give to set_size.
  bool(CLAP_ABI* adjust_size)(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
  bool(CLAP_ABI* set_size)(const clap_plugin* plugin, std::uint32_t width, std::uint32_t height);
  bool(CLAP_ABI* set_parent)(const clap_plugin* plugin, const clap_window* window);
  bool(CLAP_ABI* set_transient)(const clap_plugin* plugin, const clap_window* window);
  void(CLAP_ABI* suggest_title)(const clap_plugin* plugin, const char* title);
  bool(CLAP_ABI* show)(const clap_plugin* plugin);
  bool(CLAP_ABI* hide)(const clap_plugin* plugin);
};
// Fifteen pointers of 8 bytes make 120; set_parent is the eleventh, so it sits at 10 * 8 = 80.
static_assert(sizeof(clap_plugin_gui) == 120 && offsetof(clap_plugin_gui, set_parent) == 80 &&
              offsetof(clap_plugin_gui, hide) == 112);

struct clap_host_gui
{
  void(CLAP_ABI* resize_hints_changed)(const clap_host* host);
  bool(CLAP_ABI* request_resize)(const clap_host* host, std::uint32_t width, std::uint32_t height);
  bool(CLAP_ABI* request_show)(const clap_host* host);
  bool(CLAP_ABI* request_hide)(const clap_host* host);
  // When was_destroyed is true the window is already gone, and the host still answers with the
  // plug-in's destroy so that both sides agree.
  void(CLAP_ABI* closed)(const clap_host* host, bool was_destroyed);
};
static_assert(sizeof(clap_host_gui) == 40);

struct clap_plugin_timer_support
{
  void(CLAP_ABI* on_timer)(const clap_plugin* plugin, clap_id timer_id);
};
static_assert(sizeof(clap_plugin_timer_support) == 8);

struct clap_host_timer_support
{
  // The host chooses the id and writes it through timer_id. The plug-in keeps it, because on_timer
  // reports that id and unregister_timer needs it.
  bool(CLAP_ABI* register_timer)(const clap_host* host, std::uint32_t period_ms, clap_id* timer_id);
  bool(CLAP_ABI* unregister_timer)(const clap_host* host, clap_id timer_id);
};
static_assert(sizeof(clap_host_timer_support) == 16);

using clap_posix_fd_flags = std::uint32_t;
// Bits used both to request events and to report them; watching for reading and writing is 1 | 2 =
// 3.
inline constexpr clap_posix_fd_flags CLAP_POSIX_FD_READ = 1;
inline constexpr clap_posix_fd_flags CLAP_POSIX_FD_WRITE = 2;
inline constexpr clap_posix_fd_flags CLAP_POSIX_FD_ERROR = 4;

struct clap_plugin_posix_fd_support
{
  void(CLAP_ABI* on_fd)(const clap_plugin* plugin, int fd, clap_posix_fd_flags flags);
};
static_assert(sizeof(clap_plugin_posix_fd_support) == 8);

struct clap_host_posix_fd_support
{
  bool(CLAP_ABI* register_fd)(const clap_host* host, int fd, clap_posix_fd_flags flags);
  // Replaces the watched flags of a descriptor already registered. The descriptor itself is the
  // key, so there is no separate id as with timers.
  bool(CLAP_ABI* modify_fd)(const clap_host* host, int fd, clap_posix_fd_flags flags);
  bool(CLAP_ABI* unregister_fd)(const clap_host* host, int fd);
};
static_assert(sizeof(clap_host_posix_fd_support) == 24);

}  // namespace Vexa::clap
