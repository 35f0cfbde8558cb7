/*
 * Answers the host's gui, timer and descriptor calls and keeps the panel's native window inside
 * the host's. The static functions fill the tables given to the host; they find the instance
 * behind the clap_plugin pointer, check the thread and pass the work to its ClapEditor. SetParent
 * builds up in the order surface claim, window, scale, timer, descriptor, and Close takes down in
 * reverse, also from a half-finished state. Scale changes go through ApplyScale, which resizes an
 * open window and tells the host.
 */
#include "framework/clap/editor.h"

#include "framework/clap/plugin_instance.h"
#include "framework/guarded_call.h"
#include "framework/shown_surfaces.h"
#include "gui/graphics.h"

#include <cmath>
#include <cstring>

namespace Vexa {
namespace {

using namespace clap;

#if VEXA_CLAP_WINDOWS
// Supports and SetParent compare against this name and PreferredApi returns it, so the api offered
// to the host is the one accepted.
constexpr const char* kApi = CLAP_WINDOW_API_WIN32;
#else
constexpr const char* kApi = CLAP_WINDOW_API_X11;
#endif

ClapPluginInstance* Self(const clap_plugin* p) { return ClapPluginInstance::From(p); }

// The editor of `p`, or null when none is created; checks the main thread.
ClapEditor* EditorOf(const clap_plugin* p, const char* call)
{
  ClapPluginInstance* self = Self(p);
  self->ExpectMainThread(call);
  return self->Editor();
}

bool CLAP_ABI IsApiSupported(const clap_plugin* p, const char* api, bool floating)
{
  return GuardedValue(false, [&] {
    Self(p)->ExpectMainThread("gui.is_api_supported");
    return Self(p)->Plug().Config().hasEditor && ClapEditor::Supports(api, floating);
  });
}

bool CLAP_ABI GetPreferredApi(const clap_plugin* p, const char** api, bool* floating)
{
  return GuardedValue(false, [&] {
    Self(p)->ExpectMainThread("gui.get_preferred_api");
    if (api == nullptr || floating == nullptr || !Self(p)->Plug().Config().hasEditor) {
      return false;
    }
    *api = ClapEditor::PreferredApi();
    *floating = false;
    return true;
  });
}

bool CLAP_ABI Create(const clap_plugin* p, const char* api, bool floating)
{
  return GuardedValue(false, [&] {
    Self(p)->ExpectMainThread("gui.create");
    return Self(p)->CreateEditor(api, floating);
  });
}

void CLAP_ABI Destroy(const clap_plugin* p)
{
  GuardedValue(false, [&] {
    Self(p)->ExpectMainThread("gui.destroy");
    Self(p)->DestroyEditor();
    return true;
  });
}

// Win32 and X11 sizes are physical pixels: the panel is drawn `scale` times larger and
// get_size answers the scaled size.
bool CLAP_ABI SetScale(const clap_plugin* p, double scale)
{
  return GuardedValue(false, [&] {
    ClapEditor* editor = EditorOf(p, "gui.set_scale");
    return editor != nullptr && editor->SetScale(scale);
  });
}

bool CLAP_ABI GetSize(const clap_plugin* p, std::uint32_t* width, std::uint32_t* height)
{
  return GuardedValue(false, [&] {
    // The size is the panel's, not the window's, so it can be answered after create and before
    // set_parent.
    gui::EditorAttachment* panel = Self(p)->Plug().GetEditor();
    if (EditorOf(p, "gui.get_size") == nullptr || panel == nullptr || width == nullptr || height == nullptr) {
      return false;
    }
    *width = static_cast<std::uint32_t>(panel->Width());
    *height = static_cast<std::uint32_t>(panel->Height());
    return true;
  });
}

bool CLAP_ABI CanResize(const clap_plugin* p)
{
  return GuardedValue(false, [&] {
    // Called for its thread check alone; the answer is no with or without an editor.
    EditorOf(p, "gui.can_resize");
    return false;
  });
}

bool CLAP_ABI GetResizeHints(const clap_plugin* p, clap_gui_resize_hints* hints)
{
  return GuardedValue(false, [&] {
    if (EditorOf(p, "gui.get_resize_hints") == nullptr || hints == nullptr) {
      return false;
    }
    *hints = {false, false, true, 0, 0};
    gui::EditorAttachment* panel = Self(p)->Plug().GetEditor();
    // The ratio is the current pixel size, not reduced: a panel of 800 by 600 answers 800 to 600.
    hints->aspect_ratio_width = static_cast<std::uint32_t>(panel->Width());
    hints->aspect_ratio_height = static_cast<std::uint32_t>(panel->Height());
    return true;
  });
}

bool CLAP_ABI AdjustSize(const clap_plugin* p, std::uint32_t* width, std::uint32_t* height)
{
  // The nearest usable size of a fixed panel is its size.
  return GetSize(p, width, height);
}

bool CLAP_ABI SetSize(const clap_plugin* p, std::uint32_t width, std::uint32_t height)
{
  // Nothing is resized here. The size get_size would answer is accepted and every other refused:
  // for a panel of 800 by 600, 800 by 601 is false, as is any size while no editor exists.
  std::uint32_t w = 0, h = 0;
  return GetSize(p, &w, &h) && w == width && h == height;
}

bool CLAP_ABI SetParent(const clap_plugin* p, const clap_window* window)
{
  return GuardedValue(false, [&] {
    ClapEditor* editor = EditorOf(p, "gui.set_parent");
    return editor != nullptr && window != nullptr && editor->SetParent(*window);
  });
}

bool CLAP_ABI SetTransient(const clap_plugin* p, const clap_window* /*window*/)
{
  return GuardedValue(false, [&] {
    EditorOf(p, "gui.set_transient");
    return false;  // embedded only
  });
}

void CLAP_ABI SuggestTitle(const clap_plugin* p, const char* /*title*/)
{
  GuardedValue(false, [&] {
    EditorOf(p, "gui.suggest_title");
    return true;
  });
}

// The window shows as soon as it is embedded (some hosts never call show); show and hide
// only answer.
bool CLAP_ABI Show(const clap_plugin* p)
{
  return GuardedValue(false, [&] { return EditorOf(p, "gui.show") != nullptr; });
}

bool CLAP_ABI Hide(const clap_plugin* p)
{
  return GuardedValue(false, [&] { return EditorOf(p, "gui.hide") != nullptr; });
}

// The entries are matched by position, so their order has to stay that of the members of
// clap_plugin_gui.
constexpr clap_plugin_gui kGui{&IsApiSupported, &GetPreferredApi, &Create,         &Destroy,    &SetScale,
                               &GetSize,        &CanResize,       &GetResizeHints, &AdjustSize, &SetSize,
                               &SetParent,      &SetTransient,    &SuggestTitle,   &Show,       &Hide};

void CLAP_ABI OnTimer(const clap_plugin* p, clap_id id)
{
  GuardedValue(false, [&] {
    if (ClapEditor* editor = EditorOf(p, "timer_support.on_timer")) {
      editor->OnTimer(id);
    }
    return true;
  });
}

constexpr clap_plugin_timer_support kTimer{&OnTimer};

void CLAP_ABI OnFd(const clap_plugin* p, int fd, clap_posix_fd_flags /*flags*/)
{
  GuardedValue(false, [&] {
    if (ClapEditor* editor = EditorOf(p, "posix_fd_support.on_fd")) {
      editor->OnFd(fd);
    }
    return true;
  });
}

constexpr clap_plugin_posix_fd_support kPosixFd{&OnFd};

}  // namespace

ClapEditor::ClapEditor(ClapPluginInstance& o) : owner(o) {}

ClapEditor::~ClapEditor() { Close(); }

const clap_plugin_gui* ClapEditor::GuiTable() { return &kGui; }

const clap_plugin_timer_support* ClapEditor::TimerTable() { return &kTimer; }

const clap_plugin_posix_fd_support* ClapEditor::PosixFdTable()
{
#if VEXA_CLAP_WINDOWS
  return nullptr;
#else
  return &kPosixFd;
#endif
}

bool ClapEditor::Supports(const char* api, bool floating)
{
  return api != nullptr && !floating && std::strcmp(api, kApi) == 0;
}

const char* ClapEditor::PreferredApi() { return kApi; }

bool ClapEditor::SetParent(const clap_window& parent)
{
  gui::EditorAttachment* panel = owner.Plug().GetEditor();
  gui::IGraphics* surface = panel != nullptr ? panel->Surface() : nullptr;
  // Tested before anything is claimed or changed, so a second set_parent fails and leaves the
  // first window running.
  if (window != nullptr || surface == nullptr || parent.api == nullptr || std::strcmp(parent.api, kApi) != 0) {
    return false;
  }
#if VEXA_CLAP_WINDOWS
  void* native = parent.win32;
#else
  void* native = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent.x11));
  const ClapHostExtensions& ext = owner.HostExt();
  // Checked ahead of the claim, so there is nothing to undo on this return.
  if (ext.timer == nullptr) {
    return false;  // nothing would drive the window
  }
#endif
  // The claim comes last in the condition, so a null parent never takes it. Once it succeeds, each
  // failure below has to go through Close, which gives the surface back only if shownSurface is
  // set; that is why it is stored before the window is made.
  if (native == nullptr || !ClaimSurface(surface)) {
    return false;
  }
  shownSurface = surface;
  window = gui::MakePlatformWindow(*surface);
  if (window == nullptr || !window->Open(native)) {
    Close();
    return false;
  }
  // A factor from an earlier set_scale is already in the panel and stays. The desktop's factor is
  // applied with the window open, so if it changes the size, ApplyScale also asks the host for a
  // resize.
  if (!hostScaled) {
    ApplyScale(*panel, gui::NativeContentScale(native));  // the desktop's own factor
  }
#if !VEXA_CLAP_WINDOWS
  clap_id id = CLAP_INVALID_ID;
  if (!ext.timer->register_timer(owner.Host(), static_cast<std::uint32_t>(panel->TimerPeriodMs()), &id)) {
    Close();
    return false;
  }
  // Set only after the host has accepted the timer, because OnTimer and Close both take this flag
  // as proof that timerId is valid.
  timerRegistered = true;
  timerId = id;
  // The descriptor only wakes the window sooner; the timer polls its events as well.
  const int fd = window->EventFd();
  // A refusal is no error: fdRegistered stays -1, so Close has no descriptor to unregister.
  if (ext.posixFd != nullptr && fd >= 0 && ext.posixFd->register_fd(owner.Host(), fd, CLAP_POSIX_FD_READ)) {
    fdRegistered = fd;
  }
#endif
  return true;
}

bool ClapEditor::SetScale(double scale)
{
  gui::EditorAttachment* panel = owner.Plug().GetEditor();
  // The first test turns away NaN and infinities, the second zero and negatives. A refused scale
  // leaves hostScaled as it was, so SetParent may still use the desktop's factor.
  if (panel == nullptr || !std::isfinite(scale) || !(scale > 0)) {
    return false;
  }
  hostScaled = true;
  ApplyScale(*panel, scale);
  return true;
}

void ClapEditor::ApplyScale(gui::EditorAttachment& panel, double scale)
{
  // The old size is kept because the panel may limit the factor: whether there is work to do is
  // judged by the resulting pixels, not by the factor. Setting the same scale twice thus sends the
  // host no second request.
  const std::int32_t w = panel.Width(), h = panel.Height();
  panel.SetContentScale(scale);
  if (window == nullptr || (panel.Width() == w && panel.Height() == h)) {
    return;  // a host reads the new size with get_size before it embeds
  }
  window->SyncSize();
  const ClapHostExtensions& ext = owner.HostExt();
  if (ext.gui != nullptr) {
    // The host's answer is not used: the panel keeps its new scale and the window its new size
    // even when the request is refused.
    ext.gui->request_resize(owner.Host(), static_cast<std::uint32_t>(panel.Width()),
                            static_cast<std::uint32_t>(panel.Height()));
  }
}

void ClapEditor::OnTimer(clap_id id)
{
  // A timer id other than the registered one is ignored, as is a tick that arrives once the window
  // is closed.
  if (window != nullptr && timerRegistered && id == timerId) {
    window->Tick();
  }
}

void ClapEditor::OnFd(int fd)
{
  if (window != nullptr && fd == fdRegistered) {
    window->HandleEvents();
  }
}

// Works from any stage of SetParent and may run twice, since each step tests its own state and
// resets it; the destructor finds nothing left after a failed open. The host first drops the
// descriptor and the timer, so it no longer watches or ticks a window that is going away. The
// surface is released last, so it cannot be claimed anew while this window still shows it.
void ClapEditor::Close()
{
  const ClapHostExtensions& ext = owner.HostExt();
  if (fdRegistered >= 0 && ext.posixFd != nullptr) {
    ext.posixFd->unregister_fd(owner.Host(), fdRegistered);
  }
  fdRegistered = -1;
  if (timerRegistered && ext.timer != nullptr) {
    ext.timer->unregister_timer(owner.Host(), timerId);
  }
  timerRegistered = false;
  if (window != nullptr) {
    window->Close();
    window.reset();
  }
  if (shownSurface != nullptr) {
    ReleaseSurface(shownSurface);
    shownSurface = nullptr;
  }
}

}  // namespace Vexa
