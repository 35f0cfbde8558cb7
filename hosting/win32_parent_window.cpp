/*
 * Creates a frameless top-level window for an editor to be embedded in, and reads back the screen
 * pixels over it, the classes of its descendants and the focused window's class. The constructor
 * registers the window class on first use and stores the handle that the other methods work on
 * until the destructor destroys the window. capture() copies from the screen rather than from the
 * window, so whatever covers the window is in the picture too.
 */
#include "hosting/win32_parent_window.h"

#include <windows.h>

#include <stdexcept>

namespace Vexa::hosting {

namespace {

constexpr const wchar_t* kClassName = L"VexaHostParentWindow";

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  // DefWindowProcW would answer WM_CLOSE by destroying the window, and the object would be left
  // with a dead handle.
  if (message == WM_CLOSE) {
    return 0;  // the host closes it, not the user
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The static's initializer runs once per process, even with several threads. A failure is
// remembered as well: later calls return false without another try.
bool RegisterOnce()
{
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  return registered;
}

std::string ClassOf(HWND hwnd)
{
  char name[256] = {};
  return hwnd != nullptr && GetClassNameA(hwnd, name, sizeof name) > 0 ? std::string(name) : std::string();
}

// Returning TRUE keeps the enumeration going; `list` is the vector that descendant_classes()
// passes through the LPARAM.
BOOL CALLBACK AddClass(HWND hwnd, LPARAM list)
{
  reinterpret_cast<std::vector<std::string>*>(list)->push_back(ClassOf(hwnd));
  return TRUE;
}

}  // namespace

std::vector<std::string> Win32ParentWindow::descendant_classes() const
{
  std::vector<std::string> classes;
  EnumChildWindows(static_cast<HWND>(window), AddClass, reinterpret_cast<LPARAM>(&classes));
  return classes;
}

// GetFocus sees only the calling thread's message queue, so focus held by another thread's window
// gives "".
std::string Win32ParentWindow::focus_class() const { return ClassOf(GetFocus()); }

Win32ParentWindow::Win32ParentWindow(int width, int height, const std::string& title) : w(width), h(height)
{
  if (width <= 0 || height <= 0) {
    throw std::runtime_error("the parent window needs a positive size");
  }
  if (!RegisterOnce()) {
    throw std::runtime_error("cannot register the parent window's class");
  }
  const std::wstring caption(title.begin(), title.end());
  HWND hwnd = CreateWindowExW(0, kClassName, caption.c_str(), WS_POPUP | WS_CLIPCHILDREN, 0, 0, width, height, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) {
    throw std::runtime_error("cannot create the parent window (error " + std::to_string(GetLastError()) + ")");
  }
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  window = hwnd;
}

// Windows lets only the thread that created a window destroy it, so the object has to be destroyed
// on that thread.
Win32ParentWindow::~Win32ParentWindow() { DestroyWindow(static_cast<HWND>(window)); }

std::vector<std::uint32_t> Win32ParentWindow::capture()
{
  HWND hwnd = static_cast<HWND>(window);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap != nullptr;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY) != 0;
    // GDI may batch drawing calls; the flush makes sure the copy has reached `bits` before the
    // pixels are read directly.
    GdiFlush();
    // A bitmap cannot be deleted properly while it is selected into a device context, so the old
    // one goes back in first.
    SelectObject(memory, old);
  }
  std::vector<std::uint32_t> pixels;
  if (ok) {
    const auto* p = static_cast<const std::uint32_t*>(bits);
    // At 32 bits per pixel the rows have no padding, so w * h values lie in one run.
    pixels.assign(p, p + static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::uint32_t& px : pixels) {
      px |= 0xFF000000u;
    }
  }
  if (bitmap != nullptr) {
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // Thrown only after the bitmap and both device contexts are released, so a failed capture leaks
  // none of them.
  if (!ok) {
    throw std::runtime_error("cannot read the screen under the parent window");
  }
  return pixels;
}

}  // namespace Vexa::hosting
