/*
 * Sends mouse, key, wheel and timer events to the editor panel and checks knobs that carry an
 * editable value text below their image. A press on the image starts a drag, while a click on the
 * text opens an entry field whose confirmed number goes to the host as Begin, Set and End. The
 * results are read from the control, from the panel's pixels and from the calls the fake host
 * recorded. Knob values are normalised and host values are plain, so the tests compare the two
 * through the parameter's curve.
 */
#include "plugin/knob_multi_control_text.h"

#include "gui/canvas.h"
#include "gui/image.h"
#include "tests/gui/panel_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Vexa {
namespace {

using test::EditorCall;
using ::testing::ElementsAre;

class KnobText : public test::PanelTest
{
protected:
  // Rows count the background as 0, so row 1 is parameter 0; use the two numbers with care. The
  // cast to a reference throws if the row holds another kind of control, which fails the test at
  // once.
  IKnobMultiControlText& knob(std::int32_t row) { return dynamic_cast<IKnobMultiControlText&>(control(row)); }
  void type(const char* keys)
  {
    for (; *keys; ++keys) {
      // Enter has its own key code, so '\n' is translated; Backspace and Escape go through as the
      // characters they are.
      panel->OnKeyDown(0, 0, *keys == '\n' ? gui::Key::kEnter : *keys);
    }
  }
  void click(std::int32_t x, std::int32_t y)
  {
    // Press and release at one point, with no drag between them.
    panel->OnMouseDown(x, y, left);
    panel->OnMouseUp(x, y, left);
  }
};

TEST_F(KnobText, RectanglesSplitImageAndText)
{
  const IKnobMultiControlText& power = knob(1);
  EXPECT_EQ(power.Rect(), (gui::PixelRect{27, 40, 105, 139}));
  EXPECT_EQ(power.ImageRect(), (gui::PixelRect{27, 40, 105, 118}));
  EXPECT_EQ(power.TextRect(), (gui::PixelRect{27, 119, 105, 139}));
  EXPECT_TRUE(power.ValueEntryEnabled());
  EXPECT_EQ(power.Gearing(), 4.0);
  EXPECT_EQ(power.GetDirection(), gui::Direction::Vertical);
}

TEST_F(KnobText, ValueTextsWithUnits)
{
  EXPECT_EQ(knob(1).ValueText(), "10.0 ms");
  // Frames count from 1: the lowest value, as at -40 dB below, shows frame 1.
  EXPECT_EQ(gui::FrameForValue(20, knob(1).Value()), 7);
  hostSets(3, -40);
  EXPECT_EQ(knob(4).ValueText(), "-40.0 dB");
  EXPECT_EQ(gui::FrameForValue(20, knob(4).Value()), 1);
  EXPECT_EQ(knob(10).ValueText(), "-60.0 dB");  // Max reduction
  EXPECT_EQ(knob(5).ValueText(), "2.0");        // Slope: no unit, no space
}

TEST_F(KnobText, ClickOnTextOpensEntryWithDisplayText)
{
  click(60, 130);
  ASSERT_TRUE(panel->ValueEntryOpen());
  EXPECT_EQ(panel->ValueEntryString(), "10.0");
  EXPECT_EQ(panel->ValueEntryRect(), (gui::PixelRect{27, 119, 106, 140}));  // one pixel larger
  EXPECT_EQ(knob(1).Value(), host.ParamPlainToNormalized(0, 10));           // unchanged
  EXPECT_THAT(host.Calls(), ElementsAre(EditorCall{EditorCall::Begin, 0}, EditorCall{EditorCall::End, 0}));
}

TEST_F(KnobText, TypedValueIsSetOnEnter)
{
  click(60, 130);
  // The opening click has already logged a Begin and an End; without this the list below would
  // hold five calls.
  host.ClearCalls();
  type("25\n");
  EXPECT_FALSE(panel->ValueEntryOpen());
  EXPECT_NEAR(host.ParamValue(0), 25.0, 1e-12);
  // The curve is not linear: 25 of 100 sits at 0.5, and the default of 10 at 0.316228, which fits
  // 100 * n * n.
  EXPECT_NEAR(knob(1).Value(), 0.5, 1e-15);
  EXPECT_THAT(host.Calls(), ElementsAre(EditorCall{EditorCall::Begin, 0}, EditorCall{EditorCall::Set, 0, 0.5},
                                        EditorCall{EditorCall::End, 0}));
  panel->OnTimer();
  EXPECT_EQ(knob(1).ValueText(), "25.0 ms");
}

struct EntryCase
{
  std::int32_t row;  // list position of the knob
  std::int32_t param;
  const char* keys;  // typed after the click; "\n" is Enter
  double plain;      // the parameter afterwards
};

void PrintTo(const EntryCase& c, std::ostream* os)
{
  *os << "row " << c.row << " keys " << ::testing::PrintToString(std::string(c.keys)) << " -> " << c.plain;
}
class KnobTextEntry : public KnobText, public ::testing::WithParamInterface<EntryCase>
{};

TEST_P(KnobTextEntry, TypedTextIsLimitedToRange)
{
  const auto [row, param, keys, plain] = GetParam();
  const gui::PixelRect t = knob(row).TextRect();
  // The point is taken from the knob's own text rectangle, so a case needs no coordinates, just a
  // row.
  click((t.left + t.right) / 2, t.top + 5);
  ASSERT_TRUE(panel->ValueEntryOpen());
  type(keys);
  EXPECT_FALSE(panel->ValueEntryOpen());
  EXPECT_NEAR(host.ParamValue(param), plain, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Texts, KnobTextEntry,
                         ::testing::Values(EntryCase{2, 1, "0\n", 1.0},           // Attack: below minimum
                                           EntryCase{2, 1, "5x0\n", 50.0},        // a letter is ignored
                                           EntryCase{1, 0, "12345678\n", 100.0},  // 1234567, limited
                                           EntryCase{4, 3, "-12.5\n", -12.5},     // Threshold
                                           EntryCase{4, 3, "-99\n", -40.0},
                                           EntryCase{5, 4, "\b\n", 1.5},    // empty text reads 0, limited
                                           EntryCase{10, 8, "-.\n", 0.0},   // Max reduction: no number, 0
                                           EntryCase{5, 4, "+3\n", 3.0}));  // Slope

TEST_F(KnobText, EscapeAndWheelCancel)
{
  click(60, 130);
  // A hex escape swallows every hex digit after it, so \x1b has to end the literal or be followed
  // by something else.
  type("55\x1b");
  EXPECT_FALSE(panel->ValueEntryOpen());
  click(60, 130);
  type("55");
  // The wheel turns over another knob, parameter 2, whose value must stay at 10 as well.
  panel->OnMouseWheel(300, 60, {}, 1);
  EXPECT_FALSE(panel->ValueEntryOpen());
  EXPECT_EQ(host.ParamValue(0), 10.0);
  EXPECT_EQ(host.ParamValue(2), 10.0);  // the wheel only cancelled
  // The two clicks may leave Begin and End calls, so the test rules out Set alone.
  for (const EditorCall& c : host.Calls()) {
    EXPECT_NE(c.kind, EditorCall::Set);
  }
}

TEST_F(KnobText, FocusLossOrClickElsewhereConfirms)
{
  click(60, 130);
  type("40");
  panel->OnFocusLost();
  EXPECT_NEAR(host.ParamValue(0), 40.0, 1e-9);
  click(60, 130);
  type("20");
  click(160, 130);  // Attack's text: confirms Power, opens Attack
  EXPECT_NEAR(host.ParamValue(0), 20.0, 1e-9);
  EXPECT_EQ(panel->ValueEntryString(), "10.0");
}

TEST_F(KnobText, FieldIsDrawnAndRemovedWithinOneRedraw)
{
  // Row 139 lies just below the knob's rectangle but inside the larger field. It gets its old
  // colour back only if closing the field redraws the field's area and not merely the knob's.
  const gui::ColorARGB before = panel->PixelAt(27, 139);  // under the field's grown edge
  click(60, 130);
  EXPECT_EQ(panel->OnTimer(), (gui::PixelRect{27, 119, 106, 140}));
  EXPECT_EQ(panel->PixelAt(27, 139), (gui::ColorARGB{255, 255, 255, 255}));  // white field
  type("\x1b");
  panel->OnTimer();
  EXPECT_EQ(panel->PixelAt(27, 139), before);
}

TEST_F(KnobText, ClickOnImageHandsSameValueAgainThenDrags)
{
  const double n = knob(1).Value();
  panel->OnMouseDown(60, 60, left);
  // The press already sends a Set with the unchanged value, and End does not follow until the
  // button is released.
  EXPECT_THAT(host.Calls(), ElementsAre(EditorCall{EditorCall::Begin, 0}, EditorCall{EditorCall::Set, 0, n}));
  panel->OnMouseDrag(60, 50, left);
  panel->OnMouseUp(60, 50, left);
  // Ten pixels upwards, divided by the rectangle's height of 99 and the gearing of 4, add about
  // 0.0253.
  EXPECT_NEAR(knob(1).Value(), n + 10.0 / 99 / 4, 1e-12);
  EXPECT_FALSE(panel->ValueEntryOpen());
  EXPECT_EQ(host.Calls().back(), (EditorCall{EditorCall::End, 0}));
}

TEST_F(KnobText, DoubleClickAfterDragReturnsToDefinitionDefault)
{
  panel->OnMouseDown(60, 60, left);
  // 100 steps of one pixel, ending above the panel's top edge. They add 100 / 99 / 4, about 0.253,
  // to 0.316, which gives a plain value near 32 and so clears the limit of 20 checked below.
  for (int y = 59; y > -41; --y) {
    panel->OnMouseDrag(60, y, left);
  }
  panel->OnMouseUp(60, -40, left);
  ASSERT_GT(host.ParamValue(0), 20.0);
  panel->OnMouseDoubleClick(60, 60, left);
  panel->OnMouseUp(60, 60, left);
  EXPECT_NEAR(host.ParamValue(0), 10.0, 1e-9);
  EXPECT_NEAR(knob(1).Value(), 0.316228, 1e-6);
}

TEST_F(KnobText, DisabledEntryClickDoesNothing)
{
  knob(1).SetValueEntryEnabled(false);
  click(60, 130);
  EXPECT_FALSE(panel->ValueEntryOpen());
  // The press and release still reach the host as an empty Begin and End pair, without a Set.
  EXPECT_THAT(host.Calls(), ElementsAre(EditorCall{EditorCall::Begin, 0}, EditorCall{EditorCall::End, 0}));
}

}  // namespace
}  // namespace Vexa
