// The X11 editor window in this process, over the real panel on a fake editor host,
// inside a parent window of our own host library, driven by its run loop. Input comes
// from xdotool through the X server, as a user's would.

#include "gui/platform/x11_window.h"

#include "framework/vst3/editor_run_loop.h"
#include "hosting/plug_frame.h"
#include "hosting/x11_parent_window.h"
#include "plugin/editor_panel.h"
#include "tests/editor/xserver_fixture.h"
#include "tests/gui/fake_editor_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Vexa::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr std::int32_t kPower = 0;
constexpr std::int32_t kAttack = 1;

// Fixture for the window tests: it stacks a fake host, the panel, a parent window and the window
// under test on the private server that XServerTest starts. Tests act through User() and judge by
// the calls the host recorded or by captured pixels.
class X11WindowTest : public XServerTest
{
protected:
  void SetUp() override
  {
    XServerTest::SetUp();
    // GTEST_SKIP in the base SetUp returns from that function alone, so without this check the
    // rest would run with no server.
    if (IsSkipped()) {
      return;
    }
    panel = MakeEditorPanel(host);
    // Gives the panel the host's value for each of its 11 parameters before the window is made, so
    // the first picture already shows them.
    for (std::int32_t i = 0; i < 11; ++i) {
      panel->SetParameterFromPlug(i, host.Normalized(i));
    }
    parent = std::make_unique<hosting::X11ParentWindow>(kPanelWidth, kPanelHeight);
    window = gui::MakeX11Window(*panel);
    frame = hosting::make_ref<hosting::PlugFrame>();
  }

  // Connects the run loop after the window has opened, because a closed window has no event
  // descriptor (EventFd() is -1). The ASSERTs leave this helper alone; the calling test goes on
  // after a failure.
  void Open()
  {
    ASSERT_TRUE(window->Open(parent->handle()));
    ASSERT_TRUE(loop.Connect(frame.get(), *window, static_cast<vst3::uint64>(panel->TimerPeriodMs())));
    Pump();
  }

  // Nothing reaches the window unless the frame's run loop runs, so whatever a test expects to see
  // must be preceded by a pump.
  void Pump(std::chrono::milliseconds d = 150ms) { frame->run_for(d); }

  /// Runs xdotool, then lets the window handle what it caused.
  void User(const std::string& args)
  {
    ASSERT_TRUE(Xdotool(args)) << "xdotool " << args;
    Pump();
  }

  /// The surface's pixels as they are now.
  std::vector<std::uint32_t> SurfacePixels() const
  {
    return Copy(panel->Pixels(), panel->Width(), panel->Height(), panel->StrideBytes() / 4);
  }

  /// The parent window's pixels once two captures agree.
  std::vector<std::uint32_t> Settled()
  {
    std::vector<std::uint32_t> last = parent->capture();
    // Waits at most 50 rounds of 100 ms. On a timeout the test is marked failed and still gets the
    // last capture to compare.
    for (int i = 0; i < 50; ++i) {
      Pump(100ms);
      std::vector<std::uint32_t> now = parent->capture();
      if (now == last) {
        return now;
      }
      last = std::move(now);
    }
    ADD_FAILURE() << "the window's picture did not settle";
    return last;
  }

  // Values of the Set calls for one parameter, oldest first. The result may be empty, so tests
  // check that before they rely on back() or front().
  std::vector<double> Sets(std::int32_t index) const
  {
    std::vector<double> values;
    for (const EditorCall& c : host.Calls()) {
      if (c.kind == EditorCall::Set && c.index == index) {
        values.push_back(c.value);
      }
    }
    return values;
  }

  std::string At(int x, int y) const { return std::to_string(x) + " " + std::to_string(y); }

  // Members are destroyed in reverse order: run loop, frame, window, parent, panel, host. The
  // server belongs to the base class and goes after all of them, so the order of these lines
  // matters.
  FakeEditorHost host;
  std::unique_ptr<gui::IGraphics> panel;
  std::unique_ptr<hosting::X11ParentWindow> parent;
  std::unique_ptr<gui::PlatformWindow> window;
  hosting::Ptr<hosting::PlugFrame> frame;
  EditorRunLoop loop;  // goes first: unregisters before the window closes
};

TEST_F(X11WindowTest, ShowsTheSurfaceAndLeavesNoWindowWhenClosed)
{
  Open();
  EXPECT_TRUE(window->IsOpen());
  EXPECT_GE(window->EventFd(), 0);
  EXPECT_THAT(parent->children(), ElementsAre(window->NativeWindow()));
  const auto shown = Settled();
  const auto expected = SurfacePixels();
  EXPECT_EQ(CountDifferent(shown, expected), 0u);

  // The run loop lets go of the window's descriptor before Close() ends it; the same order is kept
  // wherever a test closes the window itself.
  loop.Disconnect();
  window->Close();
  EXPECT_FALSE(window->IsOpen());
  EXPECT_EQ(window->NativeWindow(), 0u);
  EXPECT_EQ(window->EventFd(), -1);
  EXPECT_TRUE(parent->children().empty());
  window->Close();  // closing twice does nothing

  Open();  // and it opens again
  EXPECT_EQ(parent->children().size(), 1u);
}

TEST_F(X11WindowTest, RefusesAParentThatIsNoWindowAndCreatesNothing)
{
  EXPECT_FALSE(window->Open(nullptr));
  // Not null, yet no window has this id, so the refusal has to come from asking the server and not
  // from a null check.
  EXPECT_FALSE(window->Open(reinterpret_cast<void*>(std::uintptr_t{0x7FFFFF0})));
  EXPECT_FALSE(window->IsOpen());
  EXPECT_TRUE(parent->children().empty());
  Open();  // the error of the refused parent left nothing behind
  // A second Open() on an open window fails and must not add a second child, which the count below
  // confirms.
  EXPECT_FALSE(window->Open(parent->handle())) << "already open";
  EXPECT_EQ(parent->children().size(), 1u);
}

TEST_F(X11WindowTest, SurvivesAParentDestroyedBeforeClose)
{
  Open();
  // Changes a value just before the parent goes, so that there is something to redraw once the
  // window has been destroyed.
  host.SetPlain(kPower, 50);
  panel->SetParameterFromPlug(kPower, host.Normalized(kPower));
  parent.reset();  // the host's window goes first, and ours with it
  Pump(200ms);     // redraws go to a window that no longer exists
  loop.Disconnect();
  window->Close();
  EXPECT_FALSE(window->IsOpen());

  // The same window object must work under a new parent and show the surface with the value
  // changed above.
  parent = std::make_unique<hosting::X11ParentWindow>(kPanelWidth, kPanelHeight);
  Open();
  EXPECT_EQ(CountDifferent(Settled(), SurfacePixels()), 0u);
}

TEST_F(X11WindowTest, SurvivesTheServerGoingAway)
{
  Open();
  loop.Disconnect();  // the dead connection's descriptor would keep the run loop busy
  server.reset();
  // With the run loop disconnected, the test calls the handlers itself, so both meet the dead
  // connection.
  window->Tick();
  window->HandleEvents();
  EXPECT_EQ(window->EventFd(), -1) << "no more events from a dead connection";
  window->Close();
  EXPECT_FALSE(window->IsOpen());
  // Called for its effect: the parent's connection finds out that the server is gone when it is
  // used.
  parent->children();  // the host's own connection notices as well, and lives on
  EXPECT_FALSE(parent->connected());
}

TEST_F(X11WindowTest, DragFollowsTheMouseAndShiftMakesItFiner)
{
  REQUIRE_XDOTOOL();
  Open();
  const double start = host.Normalized(kPower);
  User("mousemove " + At(66, 80) + " mousedown 1");
  // Eight moves of 5 pixels, from 80 to 40. The result below depends on the whole distance of 40,
  // so rounding or loss in the single steps would show against the 1e-12 tolerance.
  for (int y = 75; y >= 40; y -= 5) {
    User("mousemove " + At(66, y));
  }
  User("mouseup 1");
  // 40 pixels up over the 99-pixel knob with text, gearing 4.
  ASSERT_FALSE(Sets(kPower).empty());
  EXPECT_NEAR(Sets(kPower).back(), start + 40.0 / 99.0 / 4.0, 1e-12);
  EXPECT_EQ(host.Calls().front(), (EditorCall{EditorCall::Begin, kPower}));
  EXPECT_EQ(host.Calls().back(), (EditorCall{EditorCall::End, kPower}));

  const double before = Sets(kPower).back();
  host.ClearCalls();
  // Shift is held for the entire drag. The same 40 pixels then give a tenth of the change: 40 / 99
  // / 40 is about 0.0101, against 0.101 without it.
  User("keydown shift mousemove " + At(66, 80) + " mousedown 1");
  User("mousemove " + At(66, 40));
  User("mouseup 1 keyup shift");
  ASSERT_FALSE(Sets(kPower).empty());
  EXPECT_NEAR(Sets(kPower).back(), before + 40.0 / 99.0 / 40.0, 1e-12);
}

TEST_F(X11WindowTest, ASecondButtonNeitherStartsNorEndsTheHeldPress)
{
  REQUIRE_XDOTOOL();
  Open();
  User("mousemove " + At(66, 80) + " mousedown 1");
  User("mousedown 3");
  // Releasing the right button must not send End for the left button's drag; the loop below counts
  // exactly one.
  User("mouseup 3");
  User("mousemove " + At(66, 60));
  User("mouseup 1");
  const auto calls = host.Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), (EditorCall{EditorCall::Begin, kPower}));
  EXPECT_EQ(calls.back(), (EditorCall{EditorCall::End, kPower}));
  int ends = 0, popups = 0;
  for (const EditorCall& c : calls) {
    ends += c.kind == EditorCall::End;
    popups += c.kind == EditorCall::Popup;
  }
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(popups, 0);
  // Strictly greater needs at least two Set calls with different values, so a drag cut short by
  // the other button fails here.
  EXPECT_GT(Sets(kPower).back(), Sets(kPower).front()) << "the drag went on after the right button";
}

TEST_F(X11WindowTest, TwoQuickClicksAreADoubleClickTwoSlowOnesAreNot)
{
  REQUIRE_XDOTOOL();
  Open();
  const double defaultValue = host.Normalized(kPower);
  // Moves the value away from the default first, as a reset would otherwise be invisible. The
  // pointer stays at 66, 40, and the clicks below land there.
  User("mousemove " + At(66, 80) + " mousedown 1 mousemove " + At(66, 40) + " mouseup 1");
  const double dragged = Sets(kPower).back();
  ASSERT_GT(dragged, defaultValue);

  host.ClearCalls();
  // 600 ms apart is too slow for a double click. The loop accepts no Set calls at all, or calls
  // that repeat the dragged value.
  User("click --repeat 2 --delay 600 1");
  for (double v : Sets(kPower)) {
    EXPECT_EQ(v, dragged) << "slow clicks keep the value";
  }

  host.ClearCalls();
  // 80 ms apart counts as a double click, which brings back the value the knob had before the
  // drag.
  User("click --repeat 2 --delay 80 1");
  ASSERT_FALSE(Sets(kPower).empty());
  EXPECT_EQ(Sets(kPower).back(), defaultValue);
}

TEST_F(X11WindowTest, WheelNotchesStepTheKnobUnderThePointer)
{
  REQUIRE_XDOTOOL();
  Open();
  const double start = host.Normalized(kAttack);
  // X reports wheel turns as clicks of button 4 (up) and 5 (down). One notch is one Set of 0.01,
  // enclosed by Begin and End like a drag.
  User("mousemove " + At(169, 80) + " click 4");
  ASSERT_EQ(Sets(kAttack).size(), 1u);
  EXPECT_NEAR(Sets(kAttack).back(), start + 0.01, 1e-12);
  EXPECT_EQ(host.Calls().front(), (EditorCall{EditorCall::Begin, kAttack}));
  EXPECT_EQ(host.Calls().back(), (EditorCall{EditorCall::End, kAttack}));
  // Two notches down from start + 0.01 end at start - 0.01.
  User("click 5 click 5");
  EXPECT_NEAR(Sets(kAttack).back(), start - 0.01, 1e-12);
}

TEST_F(X11WindowTest, OnlyAClickThatOpensTheValueEntryTakesTheKeyboard)
{
  REQUIRE_XDOTOOL();
  Open();
  User("mousemove " + At(66, 80) + " click 1");  // the Power knob's image
  // A window that took the focus on a plain knob click would cut the host off from its keyboard
  // shortcuts.
  EXPECT_NE(parent->input_focus(), window->NativeWindow());
  User("mousemove " + At(60, 130) + " click 1");  // its value text
  ASSERT_TRUE(panel->ValueEntryOpen());
  EXPECT_EQ(parent->input_focus(), window->NativeWindow());
}

TEST_F(X11WindowTest, RightButtonAsksForTheContextMenuOnly)
{
  REQUIRE_XDOTOOL();
  Open();
  User("mousemove " + At(66, 80) + " click 3");
  // Matches the complete list of calls, so a Begin, Set or End next to the Popup would fail.
  EXPECT_THAT(host.Calls(), ElementsAre(EditorCall{EditorCall::Popup, kPower}));
}

TEST_F(X11WindowTest, TypedValueIsConfirmedByReturnOrByLosingTheFocus)
{
  REQUIRE_XDOTOOL();
  Open();
  User("mousemove " + At(60, 130) + " click 1");
  ASSERT_TRUE(panel->ValueEntryOpen());
  User("type 25");
  User("key Return");
  EXPECT_FALSE(panel->ValueEntryOpen());
  EXPECT_THAT(Sets(kPower), ElementsAre(0.5));  // 25 ms of 0 ... 100 with shape 2

  host.ClearCalls();
  User("mousemove " + At(60, 130) + " click 1");
  ASSERT_TRUE(panel->ValueEntryOpen());
  User("type 64");
  User("windowfocus " + std::to_string(parent->id()));
  EXPECT_FALSE(panel->ValueEntryOpen());
  // The value text maps to the square root of its share of the range: 64 of 100 gives 0.8,
  // compared with a tolerance because 0.64 has no exact double.
  EXPECT_THAT(Sets(kPower), ElementsAre(::testing::DoubleNear(0.8, 1e-12)));
}

TEST_F(X11WindowTest, ClosingDuringADragEndsTheEdit)
{
  REQUIRE_XDOTOOL();
  Open();
  User("mousemove " + At(66, 80) + " mousedown 1 mousemove " + At(66, 60));
  ASSERT_EQ(host.Calls().front(), (EditorCall{EditorCall::Begin, kPower}));
  loop.Disconnect();
  window->Close();
  // The button is still down, so this End can come only from closing; without it the host would be
  // left with an open edit.
  EXPECT_EQ(host.Calls().back(), (EditorCall{EditorCall::End, kPower}));
  // Lets go of the button that the server still holds down after the window has closed.
  ASSERT_TRUE(Xdotool("mouseup 1"));
}

// Screens whose pixels are not the surface's layout: converted, or refused.
class X11WindowDepthTest : public X11WindowTest, public ::testing::WithParamInterface<int>
{
protected:
  // The base SetUp calls this virtual function when it starts the server, so each parameter gets a
  // server of its own depth, for example 1280x400x16.
  std::string Screen() const override { return "1280x400x" + std::to_string(GetParam()); }
};

TEST_P(X11WindowDepthTest, ShowsTheSurfaceConvertedOrRefusesCleanly)
{
  const int depth = GetParam();
  if (depth == 8) {  // a PseudoColor screen: no TrueColor layout to convert to
    EXPECT_FALSE(window->Open(parent->handle()));
    EXPECT_TRUE(parent->children().empty());
    return;
  }
  Open();
  const auto shown = Settled();
  const auto expected = SurfacePixels();
  ASSERT_EQ(shown.size(), expected.size());
  // Each channel comes back within the rounding of the screen's channel width.
  const int tolerance = depth == 16 ? 5 : 1;
  // Five bits give steps of 255 / 31, about 8.2, so rounding to the nearest is off by about 4.1 at
  // most and stays within 5. Cutting off the low bits could be off by 7 and fail.
  int worst = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // Blue, green and red in turn; the alpha byte is left out.
    for (int shift : {0, 8, 16}) {
      worst = std::max(worst, std::abs(static_cast<int>((shown[i] >> shift) & 0xFF) -
                                       static_cast<int>((expected[i] >> shift) & 0xFF)));
    }
  }
  EXPECT_LE(worst, tolerance);
}

// Depth 8 takes the refusal path, 16 has fewer bits per channel than the surface and 30 has more.
INSTANTIATE_TEST_SUITE_P(Depths, X11WindowDepthTest, ::testing::Values(8, 16, 30));

}  // namespace
}  // namespace Vexa::test
