// The Win32 editor window in this process, over the real panel on a fake editor host,
// inside our host library's parent window. Input comes as window messages sent to the
// window, as the system would send them; the value-entry field is inspected as the
// EDIT control it is. Needs a display: run under wine on an X server (editor_test.sh).

#include "gui/platform/win32_window.h"

#include "hosting/event_wait.h"
#include "hosting/win32_parent_window.h"
#include "plugin/editor_panel.h"
#include "tests/gui/fake_editor_host.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Vexa::test {
namespace {

constexpr std::int32_t kPower = 0;
constexpr std::int32_t kAttack = 1;
constexpr std::int32_t kSoftness = 5;

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

class Win32WindowTest : public ::testing::Test
{
protected:
  // One parent window for all tests: a top-level window takes wine a second to destroy.
  static void SetUpTestSuite()
  {
    // DPI-aware, as a host that scales its plug-ins is: the system then tells the real DPI.
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      using SetAware = BOOL(WINAPI*)();
      if (auto aware =
              reinterpret_cast<SetAware>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetProcessDPIAware")))) {
        aware();
      }
    }
    parent = std::make_unique<hosting::Win32ParentWindow>(kPanelWidth, kPanelHeight, "Win32WindowTest");
  }
  static void TearDownTestSuite() { parent.reset(); }

  void TearDown() override
  {
    if (window) {
      window->Close();
    }
    Pump();
  }

  void SetUp() override
  {
    panel = MakeEditorPanel(host);
    for (std::int32_t i = 0; i < 11; ++i) {
      panel->SetParameterFromPlug(i, host.Normalized(i));
    }
    window = gui::MakeWin32Window(*panel);
    ASSERT_TRUE(window->Open(parent->handle()));
    child = reinterpret_cast<HWND>(window->NativeWindow());
    SetFocus(Parent());
    Pump();
    host.ClearCalls();
  }

  static HWND Parent() { return static_cast<HWND>(parent->handle()); }
  void Pump(int ms = 60) { hosting::wait_for_events({}, ms); }
  HWND Edit() const { return FindWindowExW(child, nullptr, L"Edit", nullptr); }

  std::vector<double> Sets(std::int32_t index) const
  {
    std::vector<double> v;
    for (const EditorCall& c : host.Calls()) {
      if (c.kind == EditorCall::Set && c.index == index) {
        v.push_back(c.value);
      }
    }
    return v;
  }

  // A click on Power's value text, which opens the field.
  void OpenPowerEntry()
  {
    SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, At(60, 130));
    SendMessageW(child, WM_LBUTTONUP, 0, At(60, 130));
    Pump();
  }

  void Type(HWND edit, const char* keys)
  {
    for (const char* k = keys; *k != '\0'; ++k) {
      SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(*k), 0);
    }
    Pump();
  }

  std::wstring Text(HWND edit) const
  {
    wchar_t text[64] = {};
    GetWindowTextW(edit, text, 64);
    return text;
  }

  FakeEditorHost host;
  std::unique_ptr<gui::IGraphics> panel;
  static inline std::unique_ptr<hosting::Win32ParentWindow> parent;
  std::unique_ptr<gui::PlatformWindow> window;
  HWND child = nullptr;
};

TEST_F(Win32WindowTest, IsAChildOfTheHostsWindowOfTheSurfacesSize)
{
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), Parent());
  EXPECT_NE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD, 0);
  RECT r{};
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, kPanelWidth);
  EXPECT_EQ(r.bottom, kPanelHeight);
  EXPECT_EQ(window->EventFd(), -1);
  window->Close();
  EXPECT_FALSE(window->IsOpen());
  EXPECT_FALSE(IsWindow(child));
  EXPECT_TRUE(parent->descendant_classes().empty());
}

TEST_F(Win32WindowTest, RefusesAParentThatIsNoWindow)
{
  window->Close();
  EXPECT_FALSE(window->Open(nullptr));
  EXPECT_FALSE(window->Open(reinterpret_cast<void*>(std::uintptr_t{0x1234})));
  EXPECT_FALSE(window->IsOpen());
  EXPECT_TRUE(window->Open(parent->handle()));
  EXPECT_FALSE(window->Open(parent->handle())) << "already open";
}

TEST_F(Win32WindowTest, DragCapturesTheMouseAndLeavesTheKeyboardToTheHost)
{
  const double start = host.Normalized(kPower);
  SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, At(66, 80));
  EXPECT_EQ(GetCapture(), child);
  SendMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, At(66, 40));
  SendMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, At(66, -20));  // outside the window, still dragging
  SendMessageW(child, WM_LBUTTONUP, 0, At(66, -20));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_NE(GetFocus(), child);
  ASSERT_FALSE(Sets(kPower).empty());
  EXPECT_NEAR(Sets(kPower).back(), start + 100.0 / 99.0 / 4.0, 1e-12);
  EXPECT_EQ(host.Calls().front(), (EditorCall{EditorCall::Begin, kPower}));
  EXPECT_EQ(host.Calls().back(), (EditorCall{EditorCall::End, kPower}));
}

TEST_F(Win32WindowTest, LosingTheCaptureEndsThePress)
{
  SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, At(66, 80));
  ReleaseCapture();  // as when another window takes the mouse
  EXPECT_EQ(host.Calls().back(), (EditorCall{EditorCall::End, kPower}));
}

TEST_F(Win32WindowTest, WheelNotchesAre120UnitsAndControlMakesThemFine)
{
  const double start = host.Normalized(kAttack);
  POINT p{169, 80};
  ClientToScreen(child, &p);
  SendMessageW(child, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), At(p.x, p.y));
  ASSERT_EQ(Sets(kAttack).size(), 1u);
  EXPECT_NEAR(Sets(kAttack).back(), start + 0.01, 1e-12);
  SendMessageW(child, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), At(p.x, p.y));
  EXPECT_NEAR(Sets(kAttack).back(), start + 0.011, 1e-12);
  SendMessageW(child, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), At(p.x, p.y));
  EXPECT_NEAR(Sets(kAttack).back(), start - 0.009, 1e-12);
  host.ClearCalls();
  SendMessageW(child, WM_MOUSEWHEEL, MAKEWPARAM(0, 60), At(p.x, p.y));  // half a notch: nothing
  EXPECT_TRUE(host.Calls().empty());
}

TEST_F(Win32WindowTest, DoubleClickReturnsAKnobToItsDefault)
{
  SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, At(581, 80));
  SendMessageW(child, WM_LBUTTONUP, 0, At(581, 80));
  SendMessageW(child, WM_LBUTTONDBLCLK, MK_LBUTTON, At(581, 80));
  SendMessageW(child, WM_LBUTTONUP, 0, At(581, 80));
  ASSERT_FALSE(Sets(kSoftness).empty());
  EXPECT_NEAR(Sets(kSoftness).back(), host.ParamPlainToNormalized(kSoftness, -2.0), 1e-12);
}

TEST_F(Win32WindowTest, ValueTextOpensARealEditControlInTheTextStyle)
{
  OpenPowerEntry();
  HWND edit = Edit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(Text(edit), L"10.0");
  DWORD from = 0, to = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 4u) << "all selected";
  EXPECT_NE(GetWindowLongW(edit, GWL_STYLE) & ES_CENTER, 0);

  // Over the text rectangle grown by one pixel: (27, 119) to (106, 140).
  RECT r{};
  GetWindowRect(edit, &r);
  MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 27);
  EXPECT_EQ(r.top, 119);
  EXPECT_EQ(r.right, 106);
  EXPECT_EQ(r.bottom, 140);

  // The style's font: "Verdana", cell height 10, bold.
  LOGFONTW font{};
  ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
  EXPECT_STREQ(font.lfFaceName, L"Verdana");
  EXPECT_EQ(font.lfHeight, 10);
  EXPECT_EQ(font.lfWeight, FW_BOLD);

  // The style's entry colours: black text on white.
  HDC dc = GetDC(edit);
  const LRESULT brush =
      SendMessageW(child, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit));
  EXPECT_NE(brush, 0);
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  ReleaseDC(edit, dc);
}

// At 150 %: the window takes the surface's new size, mouse positions are window pixels
// mapped back to panel pixels (a drag of 60 is 40 panel pixels), and the EDIT control
// lies over the scaled text rectangle in a font of 15 pixels.
TEST_F(Win32WindowTest, AtOneAndAHalfTheWindowTheMouseAndTheEditControlScale)
{
  panel->SetContentScale(1.5);
  window->SyncSize();
  RECT r{};
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 1737);
  EXPECT_EQ(r.bottom, 233);

  const double start = host.Normalized(kPower);
  SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, At(99, 120));
  SendMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, At(99, 89));
  SendMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, At(99, 60));
  SendMessageW(child, WM_LBUTTONUP, 0, At(99, 60));
  ASSERT_FALSE(Sets(kPower).empty());
  EXPECT_NEAR(Sets(kPower).back(), start + 40.0 / 99.0 / 4.0, 1e-12);

  SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, At(90, 195));
  SendMessageW(child, WM_LBUTTONUP, 0, At(90, 195));
  Pump();
  HWND edit = Edit();
  ASSERT_NE(edit, nullptr);
  GetWindowRect(edit, &r);
  MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 41);  // (27, 119) to (106, 140) times 1.5, rounded
  EXPECT_EQ(r.top, 179);
  EXPECT_EQ(r.right, 159);
  EXPECT_EQ(r.bottom, 210);
  LOGFONTW font{};
  ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
  EXPECT_EQ(font.lfHeight, 15);
  Type(edit, "25\r");
  EXPECT_EQ(Edit(), nullptr);
  EXPECT_DOUBLE_EQ(host.ParamValue(kPower), 25.0);
}

// The desktop's factor for a host that gives none: the parent window's DPI / 96, as this
// DPI-aware program sees it. editor_test.sh runs it at wine's default 96 dpi (1.0) and
// again at 144 dpi, telling it the factor to expect in VEXA_EXPECT_NATIVE_SCALE.
TEST_F(Win32WindowTest, NativeContentScaleIsTheParentWindowsDpi)
{
  const char* expected = std::getenv("VEXA_EXPECT_NATIVE_SCALE");
  EXPECT_DOUBLE_EQ(gui::NativeContentScale(Parent()), expected != nullptr ? std::atof(expected) : 1.0);
  EXPECT_DOUBLE_EQ(gui::NativeContentScale(nullptr), expected != nullptr ? std::atof(expected) : 1.0);
}

TEST_F(Win32WindowTest, TypingAndEnterSetTheValueAndGiveTheFocusBack)
{
  OpenPowerEntry();
  HWND edit = Edit();
  ASSERT_NE(edit, nullptr);
  Type(edit, "2a5");  // the letter is ignored
  EXPECT_EQ(Text(edit), L"25");
  host.ClearCalls();
  Type(edit, "\r");
  EXPECT_EQ(Edit(), nullptr);
  EXPECT_EQ(GetFocus(), Parent());
  ASSERT_EQ(Sets(kPower).size(), 1u);
  EXPECT_NEAR(Sets(kPower).back(), host.ParamPlainToNormalized(kPower, 25.0), 1e-12);
}

TEST_F(Win32WindowTest, EscapeCancelsAndTheWheelCancels)
{
  OpenPowerEntry();
  host.ClearCalls();
  Type(Edit(), "25\x1b");
  EXPECT_EQ(Edit(), nullptr);
  EXPECT_TRUE(Sets(kPower).empty());

  OpenPowerEntry();
  host.ClearCalls();
  HWND edit = Edit();
  ASSERT_NE(edit, nullptr);
  Type(edit, "3");
  POINT p{60, 80};
  ClientToScreen(child, &p);
  SendMessageW(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), At(p.x, p.y));
  Pump();
  EXPECT_EQ(Edit(), nullptr);
  EXPECT_TRUE(Sets(kPower).empty());
}

TEST_F(Win32WindowTest, FocusMovingAwayOrClosingConfirms)
{
  OpenPowerEntry();
  Type(Edit(), "30");
  host.ClearCalls();
  SetFocus(Parent());
  Pump();
  EXPECT_EQ(Edit(), nullptr);
  ASSERT_EQ(Sets(kPower).size(), 1u);
  EXPECT_NEAR(Sets(kPower).back(), host.ParamPlainToNormalized(kPower, 30.0), 1e-12);

  OpenPowerEntry();
  Type(Edit(), "40");
  host.ClearCalls();
  window->Close();
  ASSERT_EQ(Sets(kPower).size(), 1u);
  EXPECT_NEAR(Sets(kPower).back(), host.ParamPlainToNormalized(kPower, 40.0), 1e-12);
}

}  // namespace
}  // namespace Vexa::test
