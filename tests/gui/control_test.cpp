/*
 * Exercises a single control without a surface: value syncing, limiting, hit testing, and the drag
 * and wheel arithmetic of the knob. Each test builds a FakeEditorHost and a control bound to it by
 * parameter index, calls the control's methods directly, then checks the normalised value and the
 * calls the host recorded. The two ways in are kept apart: values synced from the parameter stay
 * silent, while values set by the user reach the host as Set. Begin and End do not appear in these
 * logs because the surface sends them, not the control.
 */
#include "gui/control.h"

#include "gui/knob_control.h"
#include "tests/gui/fake_editor_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace Vexa::gui {
namespace {

using test::EditorCall;

TEST(IControl, FirstSyncSetsValueAndDefaultWithoutRedraw)
{
  test::FakeEditorHost host;
  IControl c(host, {0, 0, 10, 10}, 5);
  // -1 lies outside the normalised range 0 to 1 and marks that no default has been remembered yet.
  EXPECT_EQ(c.DefaultValue(), -1);
  EXPECT_TRUE(c.NeedsRedraw());  // a new control is dirty
  c.MarkClean();
  c.SyncValueFromParameter(0.707107);
  EXPECT_EQ(c.Value(), 0.707107);
  EXPECT_EQ(c.DefaultValue(), 0.707107);
  EXPECT_FALSE(c.NeedsRedraw());
  c.SyncValueFromParameter(1.0);  // later syncs move the value, not the default
  EXPECT_EQ(c.Value(), 1.0);
  EXPECT_EQ(c.DefaultValue(), 0.707107);
  EXPECT_TRUE(c.NeedsRedraw());
  c.MarkClean();
  EXPECT_TRUE(c.NeedsRedraw());  // the redraw request keeps it dirty for one more paint
  c.MarkClean();
  EXPECT_FALSE(c.NeedsRedraw());
  c.SyncValueFromParameter(1.0);  // the same value: nothing to redraw
  EXPECT_FALSE(c.NeedsRedraw());
  EXPECT_TRUE(host.Calls().empty());  // syncing never tells the host
}

// MarkDirty() brings the stored value into 0 to 1 first and then tells the host, so 1.5 arrives as
// 1.0. The host hears of it only when the argument is true and the parameter index is not
// negative, which is why three calls leave one Set.
TEST(IControl, MarkDirtyLimitsAndPushesOnlyBoundControls)
{
  test::FakeEditorHost host;
  IControl bound(host, {0, 0, 10, 10}, 2);
  IControl unbound(host, {0, 0, 10, 10}, -1);
  bound.SetValue(1.5);
  bound.MarkDirty(true);
  unbound.SetValue(-3);
  unbound.MarkDirty(true);
  // NaN compares false with both limits, so an ordinary clamp would let it through. The control
  // must end at 0 instead.
  bound.SetValue(std::numeric_limits<double>::quiet_NaN());
  bound.MarkDirty(false);
  EXPECT_EQ(unbound.Value(), 0.0);
  EXPECT_EQ(bound.Value(), 0.0);
  EXPECT_THAT(host.Calls(), ::testing::ElementsAre(EditorCall{EditorCall::Set, 2, 1.0}));
}

TEST(IControl, DoubleClickReturnsToRememberedDefault)
{
  test::FakeEditorHost host;
  IControl c(host, {0, 0, 10, 10}, 5);
  c.MouseDoubleClick(1, 1, {});  // no default yet: nothing
  EXPECT_TRUE(host.Calls().empty());
  c.SyncValueFromParameter(0.707107);
  c.SyncValueFromParameter(1.0);
  c.MouseDoubleClick(1, 1, {});
  EXPECT_EQ(c.Value(), 0.707107);
  EXPECT_THAT(host.Calls(), ::testing::ElementsAre(EditorCall{EditorCall::Set, 5, 0.707107}));
}

TEST(IControl, SetValueFromEntryPushesOnlyAChange)
{
  test::FakeEditorHost host;
  IControl c(host, {0, 0, 10, 10}, 1);
  c.SyncValueFromParameter(0.3);
  c.SetValueFromEntry(0.3);
  EXPECT_TRUE(host.Calls().empty());
  c.SetValueFromEntry(0.0);
  EXPECT_THAT(host.Calls(), ::testing::ElementsAre(EditorCall{EditorCall::Set, 1, 0.0}));
}

TEST(IControl, HitTestNeedsNonZeroTargetAndExcludesRightAndBottom)
{
  test::FakeEditorHost host;
  IControl c(host, {27, 40, 105, 139}, 0);
  // The rectangle is left, top, right, bottom, so 27 to 105 covers the pixels 27 to 104.
  EXPECT_TRUE(c.HitTest(27, 40));
  EXPECT_TRUE(c.HitTest(104, 138));
  EXPECT_FALSE(c.HitTest(105, 60));
  EXPECT_FALSE(c.HitTest(60, 139));
  c.SetTargetRect({});
  EXPECT_FALSE(c.HitTest(0, 0));
}

// One drag from 0.5. The expected change is -dy / (height * 4), a tenth of that with Control or
// Shift: 78 pixels up on a 78 pixel knob give 78 / 312 = 0.25.
struct DragCase
{
  std::int32_t height;  // of the knob rectangle
  std::int32_t dy;      // pixels, positive downwards
  bool fine;            // Control held
  bool shift;
  double change;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// DragCase.
void PrintTo(const DragCase& c, std::ostream* os)
{
  *os << "height " << c.height << ", dy " << c.dy << (c.fine ? ", Control" : "") << (c.shift ? ", Shift" : "")
      << " -> change " << c.change;
}
class KnobDrag : public ::testing::TestWithParam<DragCase>
{};

TEST_P(KnobDrag, GearedVerticalDrag)
{
  const auto [height, dy, fine, shift, change] = GetParam();
  test::FakeEditorHost host;
  IKnobControl knob(host, {0, 40, 78, 40 + height}, 1);
  knob.SetValue(0.5);
  MouseMods mods;
  mods.L = true;
  mods.C = fine;
  mods.S = shift;
  // One pixel per move, as a real drag arrives.
  for (std::int32_t i = 0; i < std::abs(dy); ++i) {
    knob.MouseDrag(0, 0, 0, dy > 0 ? 1 : -1, mods);
  }
  // The tolerance absorbs the rounding that adds up over as many as 312 small steps.
  EXPECT_NEAR(knob.Value(), 0.5 + change, 1e-12);
  // Every move sends a Set, even when the value no longer changes: in the 312 pixel case the limit
  // is reached about halfway.
  EXPECT_EQ(host.Calls().size(), static_cast<std::size_t>(std::abs(dy)));
}

INSTANTIATE_TEST_SUITE_P(Gearing, KnobDrag,
                         ::testing::Values(DragCase{78, -78, false, false, 0.25},  // plain knob: 312 px per range
                                           DragCase{99, -99, false, false, 0.25},  // knob with text: 396 px
                                           DragCase{78, 78, false, false, -0.25},
                                           DragCase{78, -78, true, false, 0.025},    // Control: ten times finer
                                           DragCase{99, -99, false, true, 0.025},    // Shift alike
                                           DragCase{78, -312, false, false, 0.5}));  // limited at 1

TEST(KnobDrag, HorizontalUsesWidthAndDx)
{
  test::FakeEditorHost host;
  IKnobControl knob(host, {0, 0, 50, 10}, 1, Direction::Horizontal, 2.0);
  knob.MouseDrag(0, 0, 25, -100, {});
  // 25 pixels over a width of 50 and a gearing of 2 give 25 / 100 = 0.25. The dy of -100 must have
  // no influence.
  EXPECT_DOUBLE_EQ(knob.Value(), 0.25);
}

// A notch is worth 0.01, or 0.001 with Control: 0.5 - 2 * 0.001 = 0.498.
struct WheelCase
{
  double start;
  std::int32_t notches;
  bool fine;
  double end;
};

void PrintTo(const WheelCase& c, std::ostream* os)
{
  *os << c.start << " + " << c.notches << " notches" << (c.fine ? " (fine)" : "") << " -> " << c.end;
}
class KnobWheel : public ::testing::TestWithParam<WheelCase>
{};

TEST_P(KnobWheel, StepsAndLimits)
{
  const auto [start, notches, fine, end] = GetParam();
  test::FakeEditorHost host;
  IKnobControl knob(host, {0, 0, 78, 78}, 1);
  knob.SetValue(start);
  MouseMods mods;
  mods.C = fine;
  knob.MouseWheel(0, 0, mods, notches);
  EXPECT_NEAR(knob.Value(), end, 1e-12);
  // Several notches in one event make one Set. The assertion also guards the index on the next
  // line.
  ASSERT_EQ(host.Calls().size(), 1u);
  EXPECT_EQ(host.Calls()[0].value, knob.Value());
}

INSTANTIATE_TEST_SUITE_P(Notches, KnobWheel,
                         ::testing::Values(WheelCase{0.005, -1, false, 0.0},  // limited at 0, not -0.005
                                           WheelCase{0.5, 3, false, 0.53}, WheelCase{0.5, -2, true, 0.498},
                                           WheelCase{0.995, 1, false, 1.0}));

}  // namespace
}  // namespace Vexa::gui
