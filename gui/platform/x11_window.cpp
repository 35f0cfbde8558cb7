#include "gui/platform/x11_window.h"

#include "gui/platform/click_tracker.h"
#include "gui/platform/pixel_format.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace Vexa::gui {

namespace {

class X11Window;

// ---- Errors ------------------------------------------------------------------------------
// Xlib has one process-wide handler for protocol errors and one for a broken connection,
// and their defaults end the process. While any of our connections is open, ours are
// installed: they deal with our connections' errors and hand every other connection's to
// the handlers they replaced, so the host's own connections see no difference.

std::mutex registryMutex;
std::vector<std::pair<Display*, X11Window*>> registry;  // our open connections
XErrorHandler chained = nullptr;                        // the handlers ours replaced
XIOErrorHandler chainedIO = nullptr;

int OnXError(Display* display, XErrorEvent* event);
int OnXIOError(Display* display);

// ---- XEmbed ------------------------------------------------------------------------------

constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1;    // _XEMBED_INFO flag: the embedder keeps us mapped
constexpr long kXEmbedFocusOut = 5;  // _XEMBED message: the embedder took the focus away

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                            KeyPressMask | FocusChangeMask | StructureNotifyMask;

MouseMods ModsFromState(unsigned int state)
{
  MouseMods m;
  m.L = (state & Button1Mask) != 0;
  m.R = (state & Button3Mask) != 0;
  m.S = (state & ShiftMask) != 0;
  m.C = (state & ControlMask) != 0;
  m.A = (state & Mod1Mask) != 0;
  return m;
}

// The surface's key code for a key press, or -1 for a key it has no use for.
std::int32_t KeyCode(XKeyEvent& event)
{
  char text[8] = {};
  KeySym sym = NoSymbol;
  const int n = XLookupString(&event, text, sizeof text, &sym, nullptr);
  switch (sym) {
    case XK_Return:
    case XK_KP_Enter: return Key::kEnter;
    case XK_Escape: return Key::kEscape;
    case XK_BackSpace: return Key::kBackspace;
    case XK_Tab:
    case XK_ISO_Left_Tab: return Key::kTab;
    case XK_Delete:
    case XK_KP_Delete: return Key::kDelete;
    default: break;
  }
  if (n == 1) {
    const auto c = static_cast<unsigned char>(text[0]);
    if (c >= 0x20 && c != 0x7F) {
      return c;  // Latin-1 text, keypad digits included
    }
  }
  return -1;
}

class X11Window final : public PlatformWindow
{
public:
  explicit X11Window(IGraphics& surface) : surface(surface) {}
  ~X11Window() override { Close(); }
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  bool Open(void* parent) override;
  void Close() override;
  bool IsOpen() const override { return display != nullptr; }
  int EventFd() const override { return display && !broken ? ConnectionNumber(display) : -1; }
  void HandleEvents() override;
  void Tick() override;
  void SyncSize() override;
  std::uintptr_t NativeWindow() const override { return display ? window : 0; }

  void NoteError() { errors.fetch_add(1, std::memory_order_relaxed); }
  void NoteBroken() { broken = true; }

private:
  bool Live() const { return display && !broken && window != 0 && !destroyed; }
  // Errors since `mark`, after a round trip that makes every earlier request's error arrive.
  bool ErrorsSince(unsigned mark);
  bool PrepareImage();
  // The XImage over the surface's buffer (or `converted`) at the surface's current size.
  bool MakeImage();
  void DropImage();
  void Dispatch(XEvent& event);
  void Show(PixelRect area);
  void Release();

  IGraphics& surface;
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;  // over the surface's buffer, or over `converted`
  Visual* visual = nullptr;
  int depth = 0;
  std::int32_t shownWidth = 0;  // the window's size, the surface's when it was last followed
  std::int32_t shownHeight = 0;
  PixelFormat format;
  bool direct = false;  // `image` shows the surface's buffer itself
  std::vector<std::uint8_t> converted;
  Atom xembed = None;
  bool broken = false;              // the connection failed: no more requests
  bool destroyed = false;           // our window went with the host's
  std::atomic<unsigned> errors{0};  // protocol errors on our connection
  PixelRect exposed;                // exposed area not shown yet
  ClickTracker clicks;
  unsigned int heldButton = 0;  // 1 or 3 while that button holds the surface's press
};

int OnXError(Display* display, XErrorEvent* event)
{
  XErrorHandler next = nullptr;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (auto& [d, w] : registry) {
      if (d == display) {
        w->NoteError();
        return 0;
      }
    }
    next = chained;
  }
  return next ? next(display, event) : 0;
}

int OnXIOError(Display* display)
{
  XIOErrorHandler next = nullptr;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (auto& entry : registry) {
      if (entry.first == display) {
        return 0;  // then Xlib calls OnIOExit instead of exit()
      }
    }
    next = chainedIO;
  }
  return next ? next(display) : 0;
}

void Register(Display* display, X11Window* window)
{
  std::lock_guard<std::mutex> lock(registryMutex);
  if (registry.empty()) {
    chained = XSetErrorHandler(OnXError);
    chainedIO = XSetIOErrorHandler(OnXIOError);
  }
  registry.emplace_back(display, window);
}

void Unregister(Display* display)
{
  std::lock_guard<std::mutex> lock(registryMutex);
  std::erase_if(registry, [display](const auto& entry) { return entry.first == display; });
  if (!registry.empty()) {
    return;
  }
  // Put the old handlers back, unless someone replaced ours meanwhile: then theirs stay.
  const XErrorHandler current = XSetErrorHandler(chained);
  if (current != OnXError) {
    XSetErrorHandler(current);
  }
  const XIOErrorHandler currentIO = XSetIOErrorHandler(chainedIO);
  if (currentIO != OnXIOError) {
    XSetIOErrorHandler(currentIO);
  }
  chained = nullptr;
  chainedIO = nullptr;
}

void OnIOExit(Display*, void* self)
{
  // Replaces Xlib's exit(): the host's process lives on, our connection is dead.
  static_cast<X11Window*>(self)->NoteBroken();
}

bool X11Window::ErrorsSince(unsigned mark)
{
  XSync(display, False);
  return broken || errors.load(std::memory_order_relaxed) != mark;
}

bool X11Window::Open(void* parent)
{
  if (display || parent == nullptr) {
    return false;
  }
  const auto parentId = static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent));
  display = XOpenDisplay(nullptr);
  if (!display) {
    return false;
  }
  broken = destroyed = false;
  errors.store(0, std::memory_order_relaxed);
  Register(display, this);
  XSetIOErrorExitHandler(display, OnIOExit, this);

  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;  // no flash of a background before the first image
  attributes.border_pixel = 0;
  attributes.bit_gravity = NorthWestGravity;
  attributes.event_mask = kEventMask;
  window = XCreateWindow(display, parentId, 0, 0, static_cast<unsigned>(surface.Width()),
                         static_cast<unsigned>(surface.Height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                         CWBackPixmap | CWBorderPixel | CWBitGravity | CWEventMask, &attributes);
  if (ErrorsSince(0) || !PrepareImage()) {  // e.g. BadWindow: the parent is no window
    Release();
    return false;
  }

  xembed = XInternAtom(display, "_XEMBED", False);
  const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
  const long infoData[2] = {kXEmbedVersion, kXEmbedMapped};
  XChangeProperty(display, window, info, info, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(infoData),
                  2);

  surface.FullRedraw();
  clicks.Reset();
  heldButton = 0;
  exposed = {};
  XMapWindow(display, window);
  if (ErrorsSince(0)) {
    Release();
    return false;
  }
  return true;
}

bool X11Window::PrepareImage()
{
  XWindowAttributes wa{};
  if (!XGetWindowAttributes(display, window, &wa) || !wa.visual) {
    return false;
  }
  if (wa.visual->c_class != TrueColor && wa.visual->c_class != DirectColor) {
    return false;
  }
  int bitsPerPixel = 0;
  int count = 0;
  if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
    for (int i = 0; i < count; ++i) {
      if (formats[i].depth == wa.depth) {
        bitsPerPixel = formats[i].bits_per_pixel;
      }
    }
    XFree(formats);
  }
  format.bitsPerPixel = bitsPerPixel;
  format.redMask = static_cast<std::uint32_t>(wa.visual->red_mask);
  format.greenMask = static_cast<std::uint32_t>(wa.visual->green_mask);
  format.blueMask = static_cast<std::uint32_t>(wa.visual->blue_mask);
  format.msbFirst = ImageByteOrder(display) == MSBFirst;
  if (!IsSupported(format)) {
    return false;
  }
  visual = wa.visual;
  depth = wa.depth;
  if (!MakeImage()) {
    return false;
  }
  gc = XCreateGC(display, window, 0, nullptr);
  return gc != nullptr;
}

bool X11Window::MakeImage()
{
  const std::int32_t w = surface.Width(), h = surface.Height();
  direct = IsSurfaceLayout(format);
  char* data = nullptr;
  int rowBytes = 0;
  if (direct) {
    // Xlib only reads the buffer (XPutImage); the surface writes it only inside OnTimer
    // and FullRedraw, on this same thread.
    data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(surface.Pixels()));
    rowBytes = surface.StrideBytes();
  } else {
    rowBytes = static_cast<int>(RowBytes(format, w));
    converted.assign(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(h), 0);
    data = reinterpret_cast<char*>(converted.data());
  }
  image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, data, static_cast<unsigned>(w),
                       static_cast<unsigned>(h), 32, rowBytes);
  shownWidth = w;
  shownHeight = h;
  return image != nullptr;
}

void X11Window::DropImage()
{
  if (image) {
    image->data = nullptr;  // the pixels belong to the surface or to `converted`
    XDestroyImage(image);
    image = nullptr;
  }
  converted.clear();
  converted.shrink_to_fit();
}

void X11Window::SyncSize()
{
  if (!Live() || (surface.Width() == shownWidth && surface.Height() == shownHeight)) {
    return;
  }
  DropImage();
  XResizeWindow(display, window, static_cast<unsigned>(surface.Width()), static_cast<unsigned>(surface.Height()));
  bool made = false;
  try {
    made = MakeImage();
  } catch (const std::bad_alloc&) {}
  if (!made) {
    broken = true;  // out of memory: nothing more is drawn until Close
    return;
  }
  Show(surface.FullRedraw());
  XFlush(display);
}

void X11Window::Close()
{
  if (!display) {
    return;
  }
  // The user's gesture ends with the window: a held press is released (the host gets its
  // endEdit), an open value-entry field is confirmed.
  surface.OnFocusLost();
  surface.OnMouseOut();
  Release();
}

void X11Window::Release()
{
  DropImage();
  if (gc) {
    XFreeGC(display, gc);  // also frees Xlib's memory of it on a broken connection
  }
  if (!broken) {
    if (window != 0 && !destroyed) {
      XDestroyWindow(display, window);
    }
    XSync(display, False);  // errors of these requests still reach our handler
  }
  gc = nullptr;
  window = 0;
  XCloseDisplay(display);
  Unregister(display);
  display = nullptr;
  heldButton = 0;
}

void X11Window::HandleEvents()
{
  if (!display || broken) {
    return;
  }
  while (!broken && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    Dispatch(event);
  }
  Show(std::exchange(exposed, PixelRect{}));
  if (!broken) {
    XFlush(display);
  }
}

void X11Window::Tick()
{
  if (!display) {
    return;
  }
  HandleEvents();  // also here: some hosts never call descriptor handlers
  SyncSize();
  const PixelRect area = surface.OnTimer();
  Show(area);
  if (!broken) {
    XFlush(display);
  }
}

void X11Window::Show(PixelRect area)
{
  area = area.Intersect({0, 0, shownWidth, shownHeight});
  if (area.Empty() || !Live() || image == nullptr) {
    return;
  }
  if (!direct) {
    ConvertRect(format, surface.Pixels(), static_cast<std::size_t>(surface.Width()), converted.data(),
                static_cast<std::size_t>(image->bytes_per_line), area);
  }
  XPutImage(display, window, gc, image, area.left, area.top, area.left, area.top, static_cast<unsigned>(area.W()),
            static_cast<unsigned>(area.H()));
}

void X11Window::Dispatch(XEvent& event)
{
  if (event.type == MappingNotify) {
    XRefreshKeyboardMapping(&event.xmapping);  // XLookupString reads the refreshed map
    return;
  }
  if (event.xany.window != window) {
    return;
  }
  switch (event.type) {
    case Expose: {
      const XExposeEvent& e = event.xexpose;
      exposed = exposed.Union({e.x, e.y, e.x + e.width, e.y + e.height});
      break;
    }
    case ButtonPress: {
      const XButtonEvent& e = event.xbutton;
      MouseMods mods = ModsFromState(e.state);
      if (e.button == Button4 || e.button == Button5) {
        surface.OnMouseWheel(e.x, e.y, mods, e.button == Button4 ? 1 : -1);
        break;
      }
      if (e.button != Button1 && e.button != Button3) {
        break;
      }
      mods.L = e.button == Button1;  // the state mask holds the buttons before this press
      mods.R = e.button == Button3;
      if ((e.state & (Button1Mask | Button3Mask)) == 0) {
        heldButton = e.button;  // none held before
      }
      if (clicks.Press(static_cast<std::int32_t>(e.button), e.x, e.y, static_cast<std::uint32_t>(e.time))) {
        surface.OnMouseDoubleClick(e.x, e.y, mods);
      } else {
        surface.OnMouseDown(e.x, e.y, mods);
      }
      // The keys go to the value-entry field; other clicks leave the host its keyboard.
      if (surface.ValueEntryOpen()) {
        XSetInputFocus(display, window, RevertToParent, e.time);
      }
      break;
    }
    case ButtonRelease: {
      const XButtonEvent& e = event.xbutton;
      if (e.button != heldButton) {
        break;  // a second button, or the wheel
      }
      heldButton = 0;
      MouseMods mods = ModsFromState(e.state);
      mods.L = e.button == Button1;
      mods.R = e.button == Button3;
      surface.OnMouseUp(e.x, e.y, mods);
      break;
    }
    case MotionNotify: {
      const XMotionEvent& e = event.xmotion;
      const MouseMods mods = ModsFromState(e.state);
      if (mods.L || mods.R) {
        surface.OnMouseDrag(e.x, e.y, mods);
      } else {
        surface.OnMouseOver(e.x, e.y, mods);
      }
      break;
    }
    case LeaveNotify:
      if (event.xcrossing.mode == NotifyNormal) {
        surface.OnMouseOut();
      }
      break;
    case KeyPress: {
      const std::int32_t key = KeyCode(event.xkey);
      if (key >= 0) {
        surface.OnKeyDown(event.xkey.x, event.xkey.y, key);
      }
      break;
    }
    case FocusOut: {
      const XFocusChangeEvent& e = event.xfocus;
      const bool grab = e.mode == NotifyGrab || e.mode == NotifyUngrab;
      if (!grab && e.detail != NotifyPointer && e.detail != NotifyInferior) {
        surface.OnFocusLost();
      }
      break;
    }
    case ClientMessage:
      if (event.xclient.message_type == xembed && event.xclient.format == 32 &&
          event.xclient.data.l[1] == kXEmbedFocusOut) {
        surface.OnFocusLost();
      }
      break;
    case DestroyNotify: destroyed = true; break;
    default: break;
  }
}

}  // namespace

std::unique_ptr<PlatformWindow> MakeX11Window(IGraphics& surface) { return std::make_unique<X11Window>(surface); }

double XftDpiScale(const char* resources)
{
  if (resources == nullptr) {
    return 1.0;
  }
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (db == nullptr) {
    return 1.0;
  }
  double scale = 1.0;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
    char* end = nullptr;
    const double dpi = std::strtod(value.addr, &end);
    if (end != value.addr && dpi > 0) {
      scale = LimitContentScale(dpi / 96.0);
    }
  }
  XrmDestroyDatabase(db);
  return scale;
}

double NativeContentScale(void*)
{
  // Xft.dpi is the desktop's one setting for every screen; the parent does not matter.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return 1.0;
  }
  const double scale = XftDpiScale(XResourceManagerString(display));
  XCloseDisplay(display);
  return scale;
}

std::unique_ptr<PlatformWindow> MakePlatformWindow(IGraphics& surface) { return MakeX11Window(surface); }

}  // namespace Vexa::gui
