#include "gui/platform/win32_window.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace Vexa::gui {

namespace {

constexpr UINT_PTR kRedrawTimer = 1;
constexpr UINT kSyncEntry = WM_APP + 1;  // posted: bring the edit control up to the field's state
constexpr int kEditId = 1;
constexpr const wchar_t* kSelfProperty = L"VexaEditorWindow";

// ---- The window class -----------------------------------------------------------------
// One class per loaded copy of this code (its name holds the module's handle), registered
// while any window of ours exists: a module unloaded and loaded again registers anew
// rather than finding a class whose window procedure went with the old copy.

std::mutex classMutex;
int classUsers = 0;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

HINSTANCE OwnModule()
{
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&WindowProc), &module);
  return module;
}

std::wstring ClassName() { return L"VexaEditor" + std::to_wstring(reinterpret_cast<std::uintptr_t>(OwnModule())); }

bool AcquireClass()
{
  std::lock_guard<std::mutex> lock(classMutex);
  if (classUsers == 0) {
    const std::wstring name = ClassName();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = OwnModule();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = name.c_str();
    if (RegisterClassExW(&wc) == 0) {
      return false;
    }
  }
  ++classUsers;
  return true;
}

void ReleaseClass()
{
  std::lock_guard<std::mutex> lock(classMutex);
  if (--classUsers == 0) {
    UnregisterClassW(ClassName().c_str(), OwnModule());
  }
}

MouseMods ModsFromKeys(WPARAM keys)
{
  MouseMods m;
  m.L = (keys & MK_LBUTTON) != 0;
  m.R = (keys & MK_RBUTTON) != 0;
  m.S = (keys & MK_SHIFT) != 0;
  m.C = (keys & MK_CONTROL) != 0;
  m.A = GetKeyState(VK_MENU) < 0;
  return m;
}

COLORREF ToColorRef(const ColorARGB& c) { return RGB(c.R, c.G, c.B); }

std::wstring Widen(const std::string& text)
{
  if (text.empty()) {
    return {};
  }
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

class Win32Window final : public PlatformWindow
{
public:
  explicit Win32Window(IGraphics& surface) : surface(surface) {}
  ~Win32Window() override { Close(); }
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  bool Open(void* parent) override;
  void Close() override;
  bool IsOpen() const override { return hwnd != nullptr; }
  int EventFd() const override { return -1; }
  void HandleEvents() override {}  // the host's message loop delivers them
  void Tick() override;
  void SyncSize() override;
  std::uintptr_t NativeWindow() const override { return reinterpret_cast<std::uintptr_t>(hwnd); }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleEdit(HWND self, UINT message, WPARAM wParam, LPARAM lParam);
  void Bind(HWND window) { hwnd = window; }
  void Forget() { hwnd = nullptr; }

private:
  void Show(PixelRect area);
  void Paint();
  void Press(unsigned button, int x, int y, WPARAM keys, bool doubleClick);
  void Release(unsigned button, int x, int y, WPARAM keys);
  void EndHeldPress();
  void SyncEntry();
  void OpenEdit();
  // Places the edit control over the field and gives it the field's font, both at the
  // surface's content scale.
  void DressEdit();
  void UpdateEdit();
  void CloseEdit();

  IGraphics& surface;
  HWND hwnd = nullptr;
  std::int32_t shownWidth = 0;  // the window's size, the surface's when it was last followed
  std::int32_t shownHeight = 0;
  bool classHeld = false;
  unsigned heldButton = 0;  // MK_LBUTTON or MK_RBUTTON while that button holds the surface's press
  int lastX = 0;
  int lastY = 0;
  bool tracking = false;  // TrackMouseEvent asked for WM_MOUSELEAVE

  // The value-entry field as a native edit control, over the field the surface draws.
  HWND edit = nullptr;
  WNDPROC editProc = nullptr;
  HFONT editFont = nullptr;
  HBRUSH editBrush = nullptr;
  COLORREF editText = 0;
  COLORREF editBackground = 0;
  HWND focusBefore = nullptr;  // who had the keyboard before the field took it
  bool closingEdit = false;
};

Win32Window* SelfOf(HWND hwnd) { return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<Win32Window*>(create->lpCreateParams)->Bind(hwnd);  // before CreateWindowExW returns
  }
  Win32Window* self = SelfOf(hwnd);
  if (self == nullptr) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->Forget();  // the host destroyed its window, and ours with it
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return self->Handle(message, wParam, lParam);
}

LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto* self = static_cast<Win32Window*>(GetPropW(edit, kSelfProperty));
  return self->HandleEdit(edit, message, wParam, lParam);
}

bool Win32Window::Open(void* parent)
{
  if (hwnd != nullptr || parent == nullptr || !IsWindow(static_cast<HWND>(parent))) {
    return false;
  }
  if (!AcquireClass()) {
    return false;
  }
  classHeld = true;
  surface.FullRedraw();
  shownWidth = surface.Width();
  shownHeight = surface.Height();
  heldButton = 0;
  tracking = false;
  // A child window takes no keyboard focus on a click: the host keeps its keys unless the
  // value-entry field opens.
  hwnd = CreateWindowExW(0, ClassName().c_str(), L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, surface.Width(),
                         surface.Height(), static_cast<HWND>(parent), nullptr, OwnModule(), this);
  if (hwnd == nullptr || SetTimer(hwnd, kRedrawTimer, static_cast<UINT>(surface.TimerPeriodMs()), nullptr) == 0) {
    Close();
    return false;
  }
  UpdateWindow(hwnd);
  return true;
}

void Win32Window::Close()
{
  if (hwnd != nullptr) {
    // The user's gesture ends with the window: a held press is released (the host gets
    // its endEdit), an open value-entry field is confirmed.
    surface.OnFocusLost();
    surface.OnMouseOut();
    heldButton = 0;
    CloseEdit();
    KillTimer(hwnd, kRedrawTimer);
    if (GetCapture() == hwnd) {
      ReleaseCapture();
    }
    DestroyWindow(std::exchange(hwnd, nullptr));
  } else if (edit != nullptr) {
    CloseEdit();
  }
  if (classHeld) {
    classHeld = false;
    ReleaseClass();
  }
}

void Win32Window::Tick()
{
  if (hwnd == nullptr) {
    return;
  }
  SyncSize();
  Show(surface.OnTimer());
  SyncEntry();
}

void Win32Window::SyncSize()
{
  if (hwnd == nullptr || (surface.Width() == shownWidth && surface.Height() == shownHeight)) {
    return;
  }
  shownWidth = surface.Width();
  shownHeight = surface.Height();
  SetWindowPos(hwnd, nullptr, 0, 0, shownWidth, shownHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Show(surface.FullRedraw());
  if (edit != nullptr) {
    DressEdit();
  }
}

void Win32Window::Show(PixelRect area)
{
  area = area.Intersect({0, 0, std::min(shownWidth, surface.Width()), std::min(shownHeight, surface.Height())});
  if (area.Empty() || hwnd == nullptr) {
    return;
  }
  // The rows of `area` as a top-down 32-bit DIB: the surface's 0xAARRGGBB words are the
  // B, G, R, X bytes such a DIB holds.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = surface.Width();
  info.bmiHeader.biHeight = -area.H();
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const std::uint32_t* rows = surface.Pixels() + static_cast<std::size_t>(area.top) * surface.Width();
  if (HDC dc = GetDC(hwnd)) {
    SetDIBitsToDevice(dc, area.left, area.top, static_cast<DWORD>(area.W()), static_cast<DWORD>(area.H()), area.left, 0,
                      0, static_cast<UINT>(area.H()), rows, &info, DIB_RGB_COLORS);
    ReleaseDC(hwnd, dc);
  }
}

void Win32Window::Paint()
{
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  EndPaint(hwnd, &ps);
  Show({ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom});
}

void Win32Window::Press(unsigned button, int x, int y, WPARAM keys, bool doubleClick)
{
  MouseMods mods = ModsFromKeys(keys);
  mods.L = button == MK_LBUTTON;
  mods.R = button == MK_RBUTTON;
  if (heldButton == 0) {
    heldButton = button;
    SetCapture(hwnd);  // the drag goes on outside the window
  }
  lastX = x;
  lastY = y;
  if (doubleClick) {
    surface.OnMouseDoubleClick(x, y, mods);
  } else {
    surface.OnMouseDown(x, y, mods);
  }
  SyncEntry();
}

void Win32Window::Release(unsigned button, int x, int y, WPARAM keys)
{
  if (button != heldButton) {
    return;  // a second button
  }
  heldButton = 0;
  MouseMods mods = ModsFromKeys(keys);
  mods.L = button == MK_LBUTTON;
  mods.R = button == MK_RBUTTON;
  surface.OnMouseUp(x, y, mods);
  if (GetCapture() == hwnd) {
    ReleaseCapture();
  }
  SyncEntry();
}

void Win32Window::EndHeldPress()
{
  if (heldButton == 0) {
    return;
  }
  MouseMods mods;
  mods.L = heldButton == MK_LBUTTON;
  mods.R = heldButton == MK_RBUTTON;
  heldButton = 0;
  surface.OnMouseUp(lastX, lastY, mods);
}

LRESULT Win32Window::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
  const int x = GET_X_LPARAM(lParam);
  const int y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;  // every pixel comes from the surface
    case WM_TIMER:
      if (wParam == kRedrawTimer) {
        Tick();
      }
      return 0;
    case WM_LBUTTONDOWN: Press(MK_LBUTTON, x, y, wParam, false); return 0;
    case WM_RBUTTONDOWN: Press(MK_RBUTTON, x, y, wParam, false); return 0;
    case WM_LBUTTONDBLCLK: Press(MK_LBUTTON, x, y, wParam, true); return 0;
    case WM_RBUTTONDBLCLK: Press(MK_RBUTTON, x, y, wParam, true); return 0;
    case WM_LBUTTONUP: Release(MK_LBUTTON, x, y, wParam); return 0;
    case WM_RBUTTONUP: Release(MK_RBUTTON, x, y, wParam); return 0;
    case WM_MOUSEMOVE: {
      if (!tracking) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        tracking = TrackMouseEvent(&track) != 0;
      }
      const MouseMods mods = ModsFromKeys(wParam);
      lastX = x;
      lastY = y;
      if (heldButton != 0) {
        surface.OnMouseDrag(x, y, mods);
      } else {
        surface.OnMouseOver(x, y, mods);
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      tracking = false;
      if (heldButton == 0) {
        surface.OnMouseOut();
      }
      return 0;
    case WM_MOUSEWHEEL: {
      POINT p{x, y};  // screen coordinates
      ScreenToClient(hwnd, &p);
      const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      if (notches != 0) {
        surface.OnMouseWheel(p.x, p.y, ModsFromKeys(GET_KEYSTATE_WPARAM(wParam)), notches);
        SyncEntry();
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != hwnd) {
        EndHeldPress();  // someone else took the mouse: the press ends where it was
      }
      return 0;
    case WM_CTLCOLOREDIT:
      if (reinterpret_cast<HWND>(lParam) == edit && edit != nullptr) {
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, editText);
        SetBkColor(dc, editBackground);
        return reinterpret_cast<LRESULT>(editBrush);
      }
      break;
    case kSyncEntry: SyncEntry(); return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- The value-entry field ------------------------------------------------------------
// The surface keeps the field's text and rules (the characters it takes, its length,
// Enter, Escape); the edit control shows that text in the style's font and colours, holds
// the keyboard focus and hands every key to the surface.

void Win32Window::SyncEntry()
{
  if (closingEdit) {
    return;
  }
  const bool open = surface.ValueEntryOpen() && hwnd != nullptr;
  if (open && edit == nullptr) {
    OpenEdit();
  } else if (open) {
    UpdateEdit();
  } else if (edit != nullptr) {
    CloseEdit();
  }
}

void Win32Window::OpenEdit()
{
  const PixelRect rect = surface.ToPixels(surface.ValueEntryRect());
  const TextStyle style = surface.ValueEntryStyle();
  DWORD align = ES_CENTER;
  if (style.align == TextStyle::kAlignNear) {
    align = ES_LEFT;
  } else if (style.align == TextStyle::kAlignFar) {
    align = ES_RIGHT;
  }
  edit = CreateWindowExW(0, L"EDIT", Widen(surface.ValueEntryString()).c_str(),
                         WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | align, rect.left, rect.top, rect.W(), rect.H(), hwnd,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), OwnModule(), nullptr);
  if (edit == nullptr) {
    return;  // the surface's own drawing of the field still takes the keys it gets
  }
  editText = ToColorRef(style.entryText);
  editBackground = ToColorRef(style.entryBackground);
  editBrush = CreateSolidBrush(editBackground);
  DressEdit();
  SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  SetPropW(edit, kSelfProperty, this);
  editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
  focusBefore = GetFocus();
  SetFocus(edit);
  UpdateEdit();
}

void Win32Window::DressEdit()
{
  const PixelRect rect = surface.ToPixels(surface.ValueEntryRect());
  const TextStyle style = surface.ToPixels(surface.ValueEntryStyle());
  MoveWindow(edit, rect.left, rect.top, rect.W(), rect.H(), TRUE);
  const std::wstring face = Widen(style.face);
  HFONT font = CreateFontW(style.size, 0, 0, 0, style.style == TextStyle::kBold ? FW_BOLD : FW_NORMAL,
                           style.style == TextStyle::kItalic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (editFont != nullptr) {
    DeleteObject(editFont);
  }
  editFont = font;
}

void Win32Window::UpdateEdit()
{
  const std::wstring text = Widen(surface.ValueEntryString());
  wchar_t shown[64] = {};
  GetWindowTextW(edit, shown, 64);
  if (text != shown) {
    SetWindowTextW(edit, text.c_str());
  }
  const auto end = static_cast<LPARAM>(text.size());
  if (surface.ValueEntryAllSelected()) {
    SendMessageW(edit, EM_SETSEL, 0, end);
  } else {
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
  }
}

void Win32Window::CloseEdit()
{
  if (edit == nullptr) {
    return;
  }
  closingEdit = true;
  if (GetFocus() == edit) {
    // The keyboard goes back to whoever had it before the field opened.
    SetFocus(focusBefore != nullptr && IsWindow(focusBefore) ? focusBefore : GetParent(hwnd != nullptr ? hwnd : edit));
  }
  DestroyWindow(std::exchange(edit, nullptr));
  DeleteObject(std::exchange(editFont, nullptr));
  DeleteObject(std::exchange(editBrush, nullptr));
  focusBefore = nullptr;
  closingEdit = false;
}

LRESULT Win32Window::HandleEdit(HWND self, UINT message, WPARAM wParam, LPARAM lParam)
{
  const WNDPROC original = editProc;
  switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_CHAR:
      // Enter 13, Escape 27, Backspace 8 and the characters, as the surface's key codes.
      surface.OnKeyDown(0, 0, static_cast<std::int32_t>(wParam));
      PostMessageW(hwnd, kSyncEntry, 0, 0);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_DELETE) {
        return 0;  // the field edits at its end only
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP: {
      // A click inside the field drops its selection (the surface decides); the caret
      // stays at the end.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      MapWindowPoints(self, hwnd, &p, 1);
      MouseMods mods = ModsFromKeys(wParam);
      mods.L = true;
      if (message == WM_LBUTTONUP) {
        surface.OnMouseUp(p.x, p.y, mods);
      } else {
        surface.OnMouseDown(p.x, p.y, mods);
      }
      PostMessageW(hwnd, kSyncEntry, 0, 0);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd, &p);
      surface.OnMouseWheel(p.x, p.y, ModsFromKeys(GET_KEYSTATE_WPARAM(wParam)),
                           GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
      PostMessageW(hwnd, kSyncEntry, 0, 0);
      return 0;
    }
    case WM_KILLFOCUS:
      if (!closingEdit) {
        surface.OnFocusLost();  // moving the focus away confirms
        PostMessageW(hwnd, kSyncEntry, 0, 0);
      }
      break;
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case WM_CONTEXTMENU: return 0;
    case WM_NCDESTROY:
      RemovePropW(self, kSelfProperty);
      SetWindowLongPtrW(self, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      break;
    default: break;
  }
  return CallWindowProcW(original, self, message, wParam, lParam);
}

}  // namespace

std::unique_ptr<PlatformWindow> MakeWin32Window(IGraphics& surface) { return std::make_unique<Win32Window>(surface); }

double NativeContentScale(void* parent)
{
  // GetDpiForWindow came with Windows 10 1607: looked up at run time, so the module still
  // loads on older systems, which answer with the screen's one DPI.
  using DpiForWindow = UINT(WINAPI*)(HWND);
  UINT dpi = 0;
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll"); user32 != nullptr && parent != nullptr) {
    const auto forWindow =
        reinterpret_cast<DpiForWindow>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetDpiForWindow")));
    if (forWindow != nullptr && IsWindow(static_cast<HWND>(parent))) {
      dpi = forWindow(static_cast<HWND>(parent));
    }
  }
  if (dpi == 0) {
    if (HDC screen = GetDC(nullptr)) {
      dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
      ReleaseDC(nullptr, screen);
    }
  }
  return dpi > 0 ? LimitContentScale(dpi / 96.0) : 1.0;
}

std::unique_ptr<PlatformWindow> MakePlatformWindow(IGraphics& surface) { return MakeWin32Window(surface); }

}  // namespace Vexa::gui
