/*
 * Tests the surface that owns the controls: which control gets a mouse event, how edits are
 * bracketed for the host, what a timer tick repaints, and how values arrive from another thread.
 * SurfaceTest sets up a background and three recording knobs, two of them overlapping and two
 * sharing a parameter. Events go in through the surface, and the tests compare each knob's event
 * list with the host's call log. Drawing is judged by the rectangle OnTimer() returns and by
 * single pixels.
 */
#include "gui/graphics.h"

#include "gui/bitmap_control.h"
#include "gui/canvas.h"
#include "gui/knob_control.h"
#include "tests/gui/fake_editor_host.h"
#include "tests/gui/test_images.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>

namespace Vexa::gui {
namespace {

using test::EditorCall;
using ::testing::ElementsAre;

// Writes down what reaches it, and what the host had been told by then.
class RecordingControl : public IKnobControl
{
public:
  RecordingControl(test::FakeEditorHost& host, const PixelRect& rect, std::int32_t param)
    : IKnobControl(host, rect, param),
      fake(host)
  {}
  void MouseDown(std::int32_t x, std::int32_t y, const MouseMods& mods) override
  {
    events.push_back("down " + std::to_string(x) + "," + std::to_string(y));
    // Copies the host's log at this moment, which lets a test prove that Begin came before the
    // control saw the press.
    callsAtDown = fake.Calls();
    // The hook runs while the surface is still inside OnMouseDown(), which the threading test
    // needs.
    if (onDown) {
      onDown();
    }
    IKnobControl::MouseDown(x, y, mods);
  }
  void MouseUp(std::int32_t, std::int32_t, const MouseMods&) override
  {
    events.push_back("up");
    // The copy must not hold End yet, because the surface closes the edit after this call.
    callsAtUp = fake.Calls();
  }
  void MouseDrag(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy, const MouseMods& mods) override
  {
    events.push_back("drag " + std::to_string(dx) + "," + std::to_string(dy));
    IKnobControl::MouseDrag(x, y, dx, dy, mods);
  }
  void MouseDoubleClick(std::int32_t x, std::int32_t y, const MouseMods& mods) override
  {
    events.push_back("double");
    IKnobControl::MouseDoubleClick(x, y, mods);
  }
  void MouseWheel(std::int32_t x, std::int32_t y, const MouseMods& mods, std::int32_t n) override
  {
    events.push_back("wheel " + std::to_string(n));
    IKnobControl::MouseWheel(x, y, mods, n);
  }
  void MouseOver(std::int32_t, std::int32_t, const MouseMods&) override { events.push_back("over"); }
  void MouseOut() override { events.push_back("out"); }
  bool Paint(IGraphics& g) override
  {
    ++paints;
    // A flat fill with the control's own blend, so the reduced weight of a grayed control shows
    // directly in the pixel.
    g.FillRect(color, rect, blend);
    return true;
  }

  test::FakeEditorHost& fake;
  std::vector<std::string> events;
  std::vector<EditorCall> callsAtDown;
  std::vector<EditorCall> callsAtUp;
  std::function<void()> onDown;
  int paints = 0;
  ColorARGB color{255, 200, 0, 0};
};

class SurfaceTest : public ::testing::Test
{
protected:
  SurfaceTest() : surface(host, 200, 100)
  {
    // The background is attached first and takes index 0, so a, b and c are 1, 2 and 3.
    background = static_cast<IBitmapControl*>(surface.AttachBackground(std::make_unique<IBitmapControl>(
        host, 0, 0, -1, MakeStrip(test::SolidImage(200, 100, 0xFF204060u), 1), BlendMode::kReplacement)));
    a = add({10, 10, 50, 50}, 0);
    b = add({40, 10, 90, 60}, 3);    // overlaps a; later in the list, so on top
    c = add({100, 10, 140, 88}, 3);  // a second control of parameter 3
    for (std::int32_t i = 0; i < 11; ++i) {
      // The first sync gives each knob its default: a gets 0.316 from Power, b and c get 1.0 from
      // Threshold at its maximum.
      surface.SetParameterFromPlug(i, host.Normalized(i));
    }
    // Leaves nothing dirty, so that each test sees only the redraws it causes itself.
    surface.FullRedraw();
    host.ClearCalls();
  }
  RecordingControl* add(const PixelRect& r, std::int32_t param)
  {
    // The surface takes ownership; the returned pointer is only borrowed and is valid as long as
    // the surface keeps the control.
    return static_cast<RecordingControl*>(surface.AddControl(std::make_unique<RecordingControl>(host, r, param)));
  }

  // Declared before the surface, which holds on to it, so it is built first and destroyed last.
  test::FakeEditorHost host;
  IGraphics surface;
  IBitmapControl* background;
  RecordingControl* a;
  RecordingControl* b;
  RecordingControl* c;
  MouseMods left{true, false, false, false, false};
  MouseMods right{false, true, false, false, false};
};

TEST_F(SurfaceTest, HitGoesToLastVisibleUngrayedControl)
{
  EXPECT_EQ(surface.HitTestControl(45, 20), 2);  // b over a
  EXPECT_EQ(surface.HitTestControl(39, 20), 1);
  EXPECT_EQ(surface.HitTestControl(90, 20), 0);  // right edge exclusive: the background
  EXPECT_EQ(surface.HitTestControl(45, 60), 0);  // bottom edge exclusive
  b->SetGrayed(true);
  EXPECT_EQ(surface.HitTestControl(45, 20), 1);
  a->SetHidden(true);
  EXPECT_EQ(surface.HitTestControl(45, 20), 0);
  background->SetHidden(true);
  // With the background hidden as well, no control is left under the point and the index is -1.
  EXPECT_EQ(surface.HitTestControl(45, 20), -1);
  EXPECT_EQ(surface.GetControl(0), background);
  // Indices run from 0 to 3; one past the end gives null instead of failing.
  EXPECT_EQ(surface.GetControl(4), nullptr);
}

TEST_F(SurfaceTest, PressBeginsEditBeforeControlAndReleaseEndsIt)
{
  surface.OnMouseDown(20, 20, left);
  surface.OnMouseDrag(20, 12, left);
  surface.OnMouseDrag(95, 5, left);  // far outside: still the pressed control
  surface.OnMouseUp(95, 5, left);
  // Each drag carries the distance from the previous point, not from the press: 20,12 to 95,5 is
  // 75,-7.
  EXPECT_THAT(a->events, ElementsAre("down 20,20", "drag 0,-8", "drag 75,-7", "up"));
  EXPECT_THAT(a->callsAtDown, ElementsAre(EditorCall{EditorCall::Begin, 0}));
  const auto calls = host.Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls.front(), (EditorCall{EditorCall::Begin, 0}));
  EXPECT_EQ(calls[1].kind, EditorCall::Set);
  EXPECT_EQ(calls[2].kind, EditorCall::Set);
  EXPECT_EQ(calls.back(), (EditorCall{EditorCall::End, 0}));
  // Begin and the two Sets are there, End is not.
  EXPECT_EQ(a->callsAtUp.size(), 3u);  // MouseUp before the end of the edit
  EXPECT_TRUE(b->events.empty());
}

TEST_F(SurfaceTest, RightPressOnlyAsksForContextMenu)
{
  // At x 60 only b is under the pointer, since a ends at 50.
  surface.OnMouseDown(60, 20, right);
  surface.OnMouseDrag(60, 0, right);
  surface.OnMouseUp(60, 0, right);
  EXPECT_TRUE(b->events.empty());
  EXPECT_THAT(host.Calls(), ElementsAre(EditorCall{EditorCall::Popup, 3}));
}

TEST_F(SurfaceTest, PressOnUnboundControlTellsHostNothing)
{
  surface.OnMouseDown(5, 95, left);
  surface.OnMouseUp(5, 95, left);
  EXPECT_TRUE(host.Calls().empty());
}

TEST_F(SurfaceTest, DoubleClickIsAPressThatResetsToDefault)
{
  const double start = a->Value();
  a->SetValue(0.9);
  // The press opens an edit that stays open until the release, so the OnMouseUp() below is needed
  // to get End.
  surface.OnMouseDoubleClick(20, 20, left);
  surface.OnMouseUp(20, 20, left);
  EXPECT_THAT(a->events, ElementsAre("double", "up"));
  EXPECT_DOUBLE_EQ(a->Value(), start);
  EXPECT_THAT(host.Calls(), ElementsAre(EditorCall{EditorCall::Begin, 0}, EditorCall{EditorCall::Set, 0, start},
                                        EditorCall{EditorCall::End, 0}));
  // From now on the second click arrives as an ordinary MouseDown() and no longer resets the
  // value.
  a->SetDoubleClickAsSingleClick(true);
  surface.OnMouseDoubleClick(20, 20, left);
  EXPECT_EQ(a->events.back(), "down 20,20");
}

TEST_F(SurfaceTest, WheelGoesToControlUnderPointerAsOneEdit)
{
  surface.OnMouseWheel(60, 20, {}, -2);
  EXPECT_THAT(b->events, ElementsAre("wheel -2"));
  // Two notches down from 1.0 give 1.0 - 2 * 0.01 = 0.98, sent as one Set.
  EXPECT_THAT(host.Calls(), ElementsAre(EditorCall{EditorCall::Begin, 3}, EditorCall{EditorCall::Set, 3, 0.98},
                                        EditorCall{EditorCall::End, 3}));
}

TEST_F(SurfaceTest, HoverTracksControls)
{
  surface.OnMouseOver(20, 20, {});
  surface.OnMouseOver(21, 20, {});
  // Moving from a to b must send a its "out", though the pointer never left the surface.
  surface.OnMouseOver(60, 20, {});
  surface.OnMouseOut();
  EXPECT_THAT(a->events, ElementsAre("over", "over", "out"));
  EXPECT_THAT(b->events, ElementsAre("over", "out"));
}

TEST_F(SurfaceTest, PlugValueReachesEveryControlOfParameter)
{
  surface.SetParameterFromPlug(3, 0.25);
  EXPECT_EQ(b->Value(), 0.25);
  EXPECT_EQ(c->Value(), 0.25);
  EXPECT_EQ(a->Value(), host.Normalized(0));
  EXPECT_EQ(b->DefaultValue(), 1.0);  // the first sync's value stays the default
  // Values that are not finite are dropped and the last good one stays. This differs from
  // MarkDirty(), which turns NaN into 0.
  surface.SetParameterFromPlug(3, std::numeric_limits<double>::quiet_NaN());
  surface.SetParameterFromPlug(3, std::numeric_limits<double>::infinity());
  EXPECT_EQ(b->Value(), 0.25);
  surface.SetParameterFromPlug(42, 0.5);  // no such control: nothing
  EXPECT_TRUE(host.Calls().empty());      // and the host is not told
}

TEST_F(SurfaceTest, TimerRedrawsOnlyDirtyControlsClippedToTheirArea)
{
  EXPECT_TRUE(surface.OnTimer().IsZero());
  const int paintsA = a->paints, paintsC = c->paints;
  a->SetValue(0.5);
  // Marks the control for one paint without telling the host, so one tick is enough; a sync needs
  // two.
  a->MarkDirty(false);
  EXPECT_EQ(surface.OnTimer(), (PixelRect{10, 10, 50, 50}));
  EXPECT_EQ(a->paints, paintsA + 1);
  EXPECT_EQ(c->paints, paintsC);                                    // far away: not painted
  EXPECT_EQ(surface.PixelAt(45, 20), (ColorARGB{255, 200, 0, 0}));  // b repainted over a, clipped
  EXPECT_TRUE(surface.OnTimer().IsZero());
}

TEST_F(SurfaceTest, SyncRedrawsTwiceThenRests)
{
  surface.SetParameterFromPlug(0, 0.75);
  EXPECT_FALSE(surface.OnTimer().IsZero());
  EXPECT_FALSE(surface.OnTimer().IsZero());  // the redraw request keeps it dirty once more
  EXPECT_TRUE(surface.OnTimer().IsZero());
}

TEST_F(SurfaceTest, HiddenControlIsNotDrawnAndItsAreaIsRepaired)
{
  c->SetHidden(true);
  // The hidden control still reports its rectangle once, so that what lies beneath it is painted
  // again.
  EXPECT_EQ(surface.OnTimer(), (PixelRect{100, 10, 140, 88}));
  EXPECT_EQ(surface.PixelAt(120, 50), (ColorARGB{255, 0x20, 0x40, 0x60}));
}

TEST_F(SurfaceTest, GrayedControlDrawsAtQuarterWeight)
{
  c->SetGrayed(true);
  EXPECT_EQ(c->Blend().weight, 0.25);
  EXPECT_EQ(surface.OnTimer(), (PixelRect{100, 10, 140, 88}));
  // By source-over, red becomes 0.25 * 200 + 0.75 * 32 = 74.
  const ColorARGB want = test::ReferenceOver({255, 0x20, 0x40, 0x60}, c->color, 0.25);
  const ColorARGB got = surface.PixelAt(120, 50);
  EXPECT_NEAR(got.R, want.R, 1);
  EXPECT_NEAR(got.G, want.G, 1);
  EXPECT_NEAR(got.B, want.B, 1);
  c->SetGrayed(false);
  EXPECT_EQ(c->Blend().weight, 1.0);
}

TEST_F(SurfaceTest, ValueArrivingWhileEditorThreadIsInsideIsAppliedAtItsNextEntry)
{
  // The editor thread is inside a press (holding the surface) when another thread sends a
  // value: it is not applied there and then, and the sender does not wait.
  a->onDown = [this] {
    std::thread plug([this] { surface.SetParameterFromPlug(3, 0.125); });
    // Joining inside the press is the real check: if the sender waited for the surface, this would
    // never return.
    plug.join();
    EXPECT_EQ(b->Value(), 1.0);
  };
  surface.OnMouseDown(20, 20, left);
  // The end of the press does not apply the waiting value; the next entry, OnMouseUp(), does.
  EXPECT_EQ(b->Value(), 1.0);
  surface.OnMouseUp(20, 20, left);
  EXPECT_EQ(b->Value(), 0.125);
  EXPECT_EQ(c->Value(), 0.125);
}

TEST(SurfaceThreads, PlugValuesFromAnotherThreadWhileEditorWorks)
{
  test::FakeEditorHost host;
  IGraphics surface(host, 200, 100);
  // Ten frames of 20 by 20 pixels, used by both knobs.
  const BitmapStrip strip =
      MakeStrip(test::MakeImage(20, 200, [](int x, int y) { return 0x80000000u | (y << 8) | x; }), 10);
  auto* knob = surface.AddControl(std::make_unique<IKnobMultiControl>(host, 10, 10, 3, strip));
  auto* other = surface.AddControl(std::make_unique<IKnobMultiControl>(host, 50, 10, 4, strip));
  surface.SetParameterFromPlug(3, 0.5);
  surface.SetParameterFromPlug(4, 0.5);

  std::atomic<bool> stop{false};
  std::thread plug([&] {
    for (int i = 0; i <= 2000; ++i) {
      surface.SetParameterFromPlug(3, i / 2000.0);
    }
    // Set after the last value is sent, so the editor loop overlaps the whole run of the sender.
    stop = true;
  });
  const MouseMods left{true, false, false, false, false};
  // The body runs at least once even if the sender has already finished, so the other knob has
  // certainly been dragged.
  do {
    // The point lies on the second knob, parameter 4, so the editor's edits never compete with the
    // values sent for parameter 3.
    surface.OnMouseDown(55, 15, left);
    surface.OnMouseDrag(55, 14, left);
    surface.OnMouseUp(55, 14, left);
    surface.OnTimer();
  } while (!stop);
  plug.join();
  // Comes after the join, so a value still waiting is applied by this entry before the checks.
  surface.OnTimer();
  EXPECT_EQ(knob->Value(), 1.0);  // the last value sent wins
  EXPECT_GT(other->Value(), 0.5);
}

}  // namespace
}  // namespace Vexa::gui
