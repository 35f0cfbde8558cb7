/*
 * Opens an X connection of its own, maps a black top-level window on it and waits until that is
 * viewable, then answers queries about its pixels, children, position and the input focus. A lost
 * connection travels from Xlib to on_io_error and on to on_io_exit, which sets the object's
 * `broken` flag; require_connection() turns that flag into an exception. The list of watched
 * displays and the replaced handler are shared by all windows of the process and guarded by
 * io_mutex.
 */
#include "hosting/x11_parent_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Vexa::hosting {

namespace {

// Xlib's default handler of a broken connection ends the process. While a parent window
// is open, ours answers for their connections (Xlib then calls on_io_exit instead of
// exit()) and hands other connections to the handler it replaced.
std::mutex io_mutex;
// Connections of the open parent windows. Our handler is installed exactly while this list is not
// empty.
std::vector<Display*> io_displays;
XIOErrorHandler io_chained = nullptr;

int on_io_error(Display* display)
{
  XIOErrorHandler next = nullptr;
  {
    std::lock_guard<std::mutex> lock(io_mutex);
    if (std::find(io_displays.begin(), io_displays.end(), display) != io_displays.end()) {
      return 0;
    }
    next = io_chained;
  }
  // Called after the lock is released, since a chained handler may end the process or take long
  // and must not hold io_mutex meanwhile.
  return next != nullptr ? next(display) : 0;
}

void watch_io(Display* display)
{
  std::lock_guard<std::mutex> lock(io_mutex);
  // Only the first window installs the handler. A second installation would store on_io_error as
  // its own successor, and an error on a foreign display would then recurse without end.
  if (io_displays.empty()) {
    io_chained = XSetIOErrorHandler(on_io_error);
  }
  io_displays.push_back(display);
}

void unwatch_io(Display* display)
{
  std::lock_guard<std::mutex> lock(io_mutex);
  std::erase(io_displays, display);
  if (!io_displays.empty()) {
    return;
  }
  // Xlib has no call that just reads the handler, so it is swapped out, looked at and put back if
  // it is not ours.
  const XIOErrorHandler current = XSetIOErrorHandler(io_chained);
  if (current != on_io_error) {
    XSetIOErrorHandler(current);  // someone replaced ours meanwhile: theirs stays
  }
  io_chained = nullptr;
}

void on_io_exit(Display*, void* self)
{
  // Replaces Xlib's exit(): the caller learns about it from connected() and the throws.
  *static_cast<bool*>(self) = true;
}

// An 8-bit channel from a pixel value and its mask.
std::uint32_t channel(unsigned long pixel, unsigned long mask)
{
  if (mask == 0) {
    return 0;
  }
  const int shift = std::countr_zero(mask);
  const unsigned long max = mask >> shift;
  // Adding max / 2 rounds to nearest. With mask 0xF800 the shift is 11 and max is 31, so a channel
  // value of 16 becomes (4080 + 15) / 31 = 132.
  return static_cast<std::uint32_t>((((pixel & mask) >> shift) * 255 + max / 2) / max);
}

}  // namespace

X11ParentWindow::X11ParentWindow(int width, int height, const std::string& display) : w(width), h(height)
{
  if (width <= 0 || height <= 0) {
    throw std::runtime_error("parent window size must be positive");
  }
  const char* env = std::getenv("DISPLAY");
  // The argument wins over $DISPLAY. If both are empty, XOpenDisplay gets null and `name` stays
  // empty.
  name = !display.empty() ? display : env != nullptr ? env : "";
  dpy = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (dpy == nullptr) {
    throw std::runtime_error("cannot open X display \"" + name + "\"");
  }
  // Xlib keeps the address of `broken`, so the object must stay where it is until the connection
  // is closed.
  XSetIOErrorExitHandler(dpy, on_io_exit, &broken);
  watch_io(dpy);

  const int screen = DefaultScreen(dpy);
  window = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                               0, BlackPixel(dpy, screen), BlackPixel(dpy, screen));
  XStoreName(dpy, window, "vexa-host editor");
  XSelectInput(dpy, window, StructureNotifyMask);
  XMapWindow(dpy, window);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    XWindowAttributes a{};
    XSync(dpy, False);
    // `broken` is tested after XSync, which may have just set it, and before the next request.
    // Viewability is checked ahead of the deadline, so a window that appears on the last round
    // still counts.
    if (!broken && XGetWindowAttributes(dpy, window, &a) && a.map_state == IsViewable) {
      break;
    }
    if (broken || std::chrono::steady_clock::now() > deadline) {
      // The display is closed while it is still watched, so an error during closing does not end
      // the process. Afterwards the pointer serves only as the key to remove from the list.
      XCloseDisplay(dpy);
      unwatch_io(dpy);
      throw std::runtime_error("the parent window on \"" + name + "\" did not become viewable");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  sync();
}

X11ParentWindow::~X11ParentWindow()
{
  // Requests go out only on a live connection, but XCloseDisplay below runs either way to free the
  // client side.
  if (!broken) {
    XDestroyWindow(dpy, window);
    XSync(dpy, False);
  }
  XCloseDisplay(dpy);
  unwatch_io(dpy);
}

void X11ParentWindow::require_connection() const
{
  if (broken) {
    throw std::runtime_error("the connection to X display \"" + name + "\" was lost");
  }
}

void X11ParentWindow::sync()
{
  require_connection();
  XSync(dpy, True);
}

std::vector<std::uint32_t> X11ParentWindow::capture()
{
  sync();
  XWindowAttributes a{};
  XImage* image = nullptr;
  if (XGetWindowAttributes(dpy, window, &a)) {
    image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  }
  if (image == nullptr) {
    throw std::runtime_error("cannot read the parent window's pixels");
  }
  // Masks from the image, else from the window's visual.
  const unsigned long red = image->red_mask ? image->red_mask : a.visual->red_mask;
  const unsigned long green = image->green_mask ? image->green_mask : a.visual->green_mask;
  const unsigned long blue = image->blue_mask ? image->blue_mask : a.visual->blue_mask;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
          0xFF000000u | (channel(p, red) << 16) | (channel(p, green) << 8) | channel(p, blue);
    }
  }
  XDestroyImage(image);
  return pixels;
}

std::vector<unsigned long> X11ParentWindow::children()
{
  sync();
  Window root = 0, parent = 0;
  Window* list = nullptr;
  unsigned int count = 0;
  std::vector<unsigned long> out;
  // A failed query gives an empty list, the same result as a window without children.
  if (XQueryTree(dpy, window, &root, &parent, &list, &count)) {
    out.assign(list, list + count);
    if (list != nullptr) {
      XFree(list);
    }
  }
  return out;
}

std::pair<int, int> X11ParentWindow::to_root(int x, int y)
{
  require_connection();
  int rx = 0, ry = 0;
  Window child = 0;
  // The call waits for the server's reply itself, so no sync() is needed and queued events are
  // left alone.
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
  return {rx, ry};
}

unsigned long X11ParentWindow::input_focus()
{
  sync();
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  return focus;
}

}  // namespace Vexa::hosting
