#pragma once

// The editor view the host embeds, the host frame around it and, on Linux, the host's
// run loop through which the view gets its timers and file-descriptor callbacks.

#include "vst3/base.h"

#include <cstddef>

namespace Vexa::vst3 {

/// Platform types of IPlugView::attached's parent.
inline constexpr FIDString kPlatformTypeHWND = "HWND";                          // Windows HWND
inline constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";  // X11 Window id (XEmbed)
inline constexpr FIDString kPlatformTypeNSView = "NSView";
inline constexpr FIDString kPlatformTypeHIView = "HIView";
inline constexpr FIDString kPlatformTypeUIView = "UIView";

/// A rectangle in pixels (physical on Windows and X11); right and bottom exclusive.
struct ViewRect
{
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};
static_assert(sizeof(ViewRect) == 16);
static_assert(offsetof(ViewRect, top) == 4);
static_assert(offsetof(ViewRect, right) == 8);
static_assert(offsetof(ViewRect, bottom) == 12);

struct IPlugFrame;

/// An editor view made by IEditController::createView.
struct IPlugView : FUnknown
{
  static constexpr TUID iid = make_tuid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

  /// kResultTrue when `type` (kPlatformType...) can be attached. [main thread]
  virtual tresult ABI_CALL isPlatformTypeSupported(FIDString type) = 0;
  /// Opens the view inside the platform window `parent`. [main thread]
  virtual tresult ABI_CALL attached(void* parent, FIDString type) = 0;
  /// Closes the view; before returning it drops every run-loop registration. [main thread]
  virtual tresult ABI_CALL removed() = 0;
  /// Mouse wheel, in notches. [main thread]
  virtual tresult ABI_CALL onWheel(float distance) = 0;
  /// kResultTrue when the key was handled. [main thread]
  virtual tresult ABI_CALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
  /// [main thread]
  virtual tresult ABI_CALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
  /// The wanted size. [main thread]
  virtual tresult ABI_CALL getSize(ViewRect* size) = 0;
  /// The host has resized the parent to `*newSize`. [main thread]
  virtual tresult ABI_CALL onSize(ViewRect* newSize) = 0;
  /// [main thread]
  virtual tresult ABI_CALL onFocus(TBool state) = 0;
  /// The host frame (keep a reference until setFrame(null) or removed). [main thread]
  virtual tresult ABI_CALL setFrame(IPlugFrame* frame) = 0;
  /// kResultTrue when the view can be resized. [main thread]
  virtual tresult ABI_CALL canResize() = 0;
  /// Adjusts `*rect` to the nearest acceptable size. [main thread]
  virtual tresult ABI_CALL checkSizeConstraint(ViewRect* rect) = 0;
};
static_assert(sizeof(IPlugView) == sizeof(void*));

/// The host's frame around a view. On Linux it also answers Linux::IRunLoop.
struct IPlugFrame : FUnknown
{
  static constexpr TUID iid = make_tuid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

  /// The view asks to be resized; the host then calls onSize. [main thread]
  virtual tresult ABI_CALL resizeView(IPlugView* view, ViewRect* newSize) = 0;
};
static_assert(sizeof(IPlugFrame) == sizeof(void*));

/// Optional: the host's UI scale factor for a view.
struct IPlugViewContentScaleSupport : FUnknown
{
  static constexpr TUID iid = make_tuid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
  using ScaleFactor = float;

  /// [main thread]
  virtual tresult ABI_CALL setContentScaleFactor(ScaleFactor factor) = 0;
};
static_assert(sizeof(IPlugViewContentScaleSupport) == sizeof(void*));

/// Optional: which parameter lies under a view position.
struct IParameterFinder : FUnknown
{
  static constexpr TUID iid = make_tuid(0x0F618302, 0x215D4587, 0xA512073C, 0x77B9D383);

  /// kResultTrue and `*resultTag` when a parameter's control is at (x, y). [main thread]
  virtual tresult ABI_CALL findParameter(int32 xPos, int32 yPos, ParamID* resultTag) = 0;
};
static_assert(sizeof(IParameterFinder) == sizeof(void*));

namespace Linux {

using FileDescriptor = int;
using TimerInterval = uint64;  // milliseconds

/// Called by the host's run loop when a registered descriptor is readable.
struct IEventHandler : FUnknown
{
  static constexpr TUID iid = make_tuid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

  /// [main thread]
  virtual void ABI_CALL onFDIsSet(FileDescriptor fd) = 0;
};
static_assert(sizeof(IEventHandler) == sizeof(void*));

/// Called by the host's run loop when a registered timer expires.
struct ITimerHandler : FUnknown
{
  static constexpr TUID iid = make_tuid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

  /// [main thread]
  virtual void ABI_CALL onTimer() = 0;
};
static_assert(sizeof(ITimerHandler) == sizeof(void*));

/// The host's UI-thread loop (queried from the IPlugFrame). Handlers are add-ref'ed
/// while registered.
struct IRunLoop : FUnknown
{
  static constexpr TUID iid = make_tuid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

  /// Calls `handler` on the main thread whenever `fd` is readable. [main thread]
  virtual tresult ABI_CALL registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
  /// Drops every descriptor of `handler`. [main thread]
  virtual tresult ABI_CALL unregisterEventHandler(IEventHandler* handler) = 0;
  /// Calls `handler` every `milliseconds` on the main thread. [main thread]
  virtual tresult ABI_CALL registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
  /// Drops every timer of `handler`. [main thread]
  virtual tresult ABI_CALL unregisterTimer(ITimerHandler* handler) = 0;
};
static_assert(sizeof(IRunLoop) == sizeof(void*));

}  // namespace Linux
}  // namespace Vexa::vst3
