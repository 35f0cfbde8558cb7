/*
 * Runs the plug-in's whole panel against the fake host and checks its layout, start values, mouse
 * handling and painted pixels. The kRows table states where each knob sits and which strip it
 * uses, and both the layout test and the pixel comparison read it. Expected pixels come from the
 * embedded images, decoded here with libpng and blended by a reference function, so they do not
 * depend on the panel's own drawing code. Mouse tests enter through the panel's event methods and
 * then read the control's value and the host's call log.
 */
#include "plugin/editor_panel.h"

#include "gui/bitmap_control.h"
#include "gui/canvas.h"
#include "gui/knob_control.h"
#include "plugin/knob_multi_control_text.h"
#include "resources/embedded.h"
#include "tests/gui/panel_fixture.h"
#include "tests/gui/test_images.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <string>
#include <vector>

namespace Vexa {
namespace {

using test::EditorCall;
using ::testing::ElementsAre;

// Decodes embedded image `id` to R, G, B, A bytes with libpng directly.
struct RgbaImage
{
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bytes;
  // The bytes lie in R, G, B, A order while ColorARGB takes alpha first, hence p[3] in front. The
  // coordinates are not checked, so callers must stay inside a decoded image.
  gui::ColorARGB at(std::int32_t x, std::int32_t y) const
  {
    const std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[3], p[0], p[1], p[2]};
  }
};

// Any failure gives an image of width 0 with no bytes. Tests that read pixels should assert the
// size first, because at() would otherwise index an empty vector.
RgbaImage decodeResource(int id)
{
  RgbaImage out;
  const auto blob = resources::find(id);
  if (!blob) {
    return out;
  }
  // The simplified libpng API needs a zeroed structure with the version filled in before the first
  // call.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, blob->data, blob->size)) {
    return out;
  }
  // Reading the header stores the file's own format here, so the wanted format is set afterwards.
  // It must also come before PNG_IMAGE_SIZE, which computes the buffer size from it.
  png.format = PNG_FORMAT_RGBA;
  out.width = static_cast<std::int32_t>(png.width);
  out.height = static_cast<std::int32_t>(png.height);
  out.bytes.resize(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means tightly packed rows, which at() relies on.
  if (!png_image_finish_read(&png, nullptr, out.bytes.data(), 0, nullptr)) {
    // Width and height are already set by now, so everything is reset rather than leaving a size
    // without valid pixels.
    out = {};
  }
  return out;
}

// One knob of the panel. All share top 40 and width 78; bottom is 118 for a bare 78 pixel image
// and 139 where 21 more pixels hold the value text. List order is not parameter order: parameter 9
// comes before 8, so control(9) is Makeup Gain and control(10) is Max reduction.
struct Row
{
  std::int32_t param;
  bool text;
  std::int32_t left;
  std::int32_t bottom;
  std::int32_t frames;
  const char* unit;
};

// In list order after the background.
const Row kRows[] = {{0, true, 27, 139, 20, "ms"},  {1, true, 130, 139, 20, "ms"}, {2, true, 233, 139, 20, "ms"},
                     {3, true, 336, 139, 20, "dB"}, {4, true, 439, 139, 20, ""},   {5, false, 542, 118, 20, ""},
                     {6, false, 645, 118, 19, ""},  {7, false, 748, 118, 20, ""},  {9, true, 954, 139, 20, "dB"},
                     {8, true, 851, 139, 20, "dB"}, {10, false, 1057, 118, 19, ""}};

class Panel : public test::PanelTest
{
protected:
  // The strip a knob row draws from and its frame for the row's current value.
  static const RgbaImage& strip(std::int32_t frames)
  {
    // Function-local statics decode each strip once, on first use, and all later calls share it.
    static const RgbaImage uni = decodeResource(resources::kUniKnobPng);
    static const RgbaImage bi = decodeResource(resources::kBiKnobPng);
    return frames == 20 ? uni : bi;
  }
  static const RgbaImage& metal()
  {
    static const RgbaImage image = decodeResource(resources::kMetalPng);
    return image;
  }
  // Every pixel of the knob image of list row `row` against the frame blended over the
  // background at `weight`; returns the largest channel difference.
  int imageError(std::int32_t row, double weight)
  {
    // Control 0 is the background, so list row 1 is kRows[0].
    const Row& r = kRows[row - 1];
    const RgbaImage& s = strip(r.frames);
    const std::int32_t n = r.frames;
    // Rounds to the nearest frame, counted from 1. Color at 0.5 with 19 frames gives 18 * 0.5 +
    // 0.5 = 9.5, cut to 9, plus 1 is frame 10. Its top in the 1482 pixel strip is then 1482 * 9 /
    // 19 = 702.
    const std::int32_t k = std::clamp(static_cast<std::int32_t>((n - 1) * control(row).Value() + 0.5) + 1, 1, n);
    const auto frameTop = static_cast<std::int32_t>(s.height * (k - 1.0) / n + 0.5);
    int worst = 0;
    for (std::int32_t y = 0; y < 78; ++y) {
      for (std::int32_t x = 0; x < 78; ++x) {
        const gui::ColorARGB want = test::ReferenceOver(metal().at(r.left + x, 40 + y), s.at(x, frameTop + y), weight);
        const gui::ColorARGB got = panel->PixelAt(r.left + x, 40 + y);
        // Alpha is held against 255 rather than the reference, since the painted panel has to be
        // opaque.
        worst = std::max({worst, std::abs(got.R - want.R), std::abs(got.G - want.G), std::abs(got.B - want.B),
                          std::abs(got.A - 255)});
      }
    }
    return worst;
  }
};

TEST_F(Panel, ControlsInListOrder)
{
  ASSERT_EQ(panel->Width(), 1158);
  ASSERT_EQ(panel->Height(), 155);
  EXPECT_EQ(panel->FPS(), 25);
  // 1000 ms / 25 frames per second = 40 ms.
  EXPECT_EQ(panel->TimerPeriodMs(), 40);
  ASSERT_EQ(panel->NControls(), 12);
  auto* background = dynamic_cast<gui::IBitmapControl*>(&control(0));
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->ParamIdx(), -1);
  EXPECT_EQ(background->Rect(), (gui::PixelRect{0, 0, 1158, 155}));
  EXPECT_EQ(background->Blend().method, gui::BlendMode::kReplacement);
  EXPECT_EQ(background->Bitmap().frames, 1);
  for (std::int32_t i = 0; i < 11; ++i) {
    const Row& r = kRows[i];
    gui::IControl& c = control(i + 1);
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(c.ParamIdx(), r.param);
    EXPECT_EQ(c.Rect(), (gui::PixelRect{r.left, 40, r.left + 78, r.bottom}));
    // Columns follow the parameter index at a pitch of 103, whatever the list order: parameter 9
    // sits at 27 + 927 = 954.
    EXPECT_EQ(r.left, 27 + 103 * r.param);
    EXPECT_EQ(c.Blend().method, gui::BlendMode::kNormal);
    EXPECT_EQ(c.Blend().weight, 1.0);
    if (r.text) {
      // A cast to a reference throws std::bad_cast on the wrong class, so the test fails here
      // instead of using a null pointer.
      auto& k = dynamic_cast<IKnobMultiControlText&>(c);
      EXPECT_EQ(k.Unit(), r.unit);
      EXPECT_EQ(k.Bitmap().frames, r.frames);
      EXPECT_STREQ(k.Style().face, "Verdana");
      EXPECT_EQ(k.Style().size, 10);
      EXPECT_EQ(k.Style().style, gui::TextStyle::kBold);
      EXPECT_EQ(k.Style().color, (gui::ColorARGB{255, 255, 255, 255}));
      EXPECT_EQ(k.Style().entryText, (gui::ColorARGB{255, 0, 0, 0}));
    } else {
      auto& k = dynamic_cast<gui::IKnobMultiControl&>(c);
      EXPECT_EQ(k.Bitmap().frames, r.frames);
      EXPECT_EQ(k.Gearing(), 4.0);
    }
  }
}

TEST_F(Panel, KnobsStartAtParameterDefaults)
{
  // The numbers follow the host's shape rule: Power is (10 / 100) to the power 1/2 = 0.316228, and
  // Quality is 0.09 / 0.19 = 0.473684, also by shape 1.
  EXPECT_NEAR(control(1).Value(), 0.316228, 1e-6);
  EXPECT_NEAR(control(2).DefaultValue(), 0.301511, 1e-6);
  EXPECT_NEAR(control(5).Value(), 0.071247, 1e-6);
  EXPECT_NEAR(control(6).Value(), 0.707107, 1e-6);
  EXPECT_NEAR(control(8).Value(), 0.473684, 1e-6);
  EXPECT_EQ(control(4).Value(), 1.0);                         // Threshold at its maximum
  EXPECT_EQ(control(10).Value(), 0.0);                        // Max reduction at its minimum
  EXPECT_EQ(control(9).Value(), 0.0);                         // Makeup Gain
  EXPECT_EQ(gui::FrameForValue(19, control(7).Value()), 10);  // Color 0: the middle frame
}

TEST_F(Panel, StartupPresetMovesSoftnessAndQualityKnobs)
{
  // Softness goes to its maximum and Quality to its minimum, so they show the last and the first
  // frame.
  hostSets(5, 0.0);
  hostSets(7, 0.01);
  EXPECT_EQ(gui::FrameForValue(20, control(6).Value()), 20);
  EXPECT_EQ(gui::FrameForValue(20, control(8).Value()), 1);
  // A double click still returns Softness to its definition default.
  panel->OnMouseDoubleClick(580, 80, left);
  panel->OnMouseUp(580, 80, left);
  EXPECT_NEAR(control(6).Value(), 0.707107, 1e-6);
  // The reset also passes through the host's conversion: -4 + 4 * 0.707107 squared = -2.
  EXPECT_NEAR(host.ParamValue(5), -2.0, 1e-9);
}

TEST_F(Panel, PointPastPowerKnobFallsToBackground)
{
  EXPECT_EQ(panel->HitTestControl(105, 60), 0);
  EXPECT_EQ(panel->HitTestControl(104, 60), 1);
  EXPECT_EQ(panel->HitTestControl(580, 125), 0);  // under the plain Softness knob
  // The press lands on the background, whose index is -1, so no edit is begun.
  panel->OnMouseDown(105, 60, left);
  panel->OnMouseUp(105, 60, left);
  EXPECT_TRUE(host.Calls().empty());
}

struct PanelDrag
{
  std::int32_t row;
  std::int32_t x;
  std::int32_t pixels;  // upwards
  bool control;
  double change;
};

void PrintTo(const PanelDrag& c, std::ostream* os)
{
  *os << "row " << c.row << ", x " << c.x << ", " << c.pixels << " px up" << (c.control ? ", Control" : "")
      << " -> change " << c.change;
}
// PanelTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PanelDragTest : public test::PanelTest, public ::testing::WithParamInterface<PanelDrag>
{};

TEST_P(PanelDragTest, DragUpRaisesByGearedAmount)
{
  // The fourth binding is called ctrl because a local named control would hide the fixture's
  // control() used below.
  const auto [row, x, pixels, ctrl, change] = GetParam();
  const double start = control(row).Value();
  gui::MouseMods mods = left;
  mods.C = ctrl;
  panel->OnMouseDown(x, 100, mods);
  for (std::int32_t i = 1; i <= pixels; ++i) {
    // The pointer may leave the knob: 99 pixels up from 100 ends at y 1, above the top edge at 40,
    // and the pressed knob still follows it.
    panel->OnMouseDrag(x, 100 - i, mods);
  }
  panel->OnMouseUp(x, 100 - pixels, mods);
  // Dry/Wet starts at 1.0 and cannot rise, so its expected end is limited here.
  EXPECT_NEAR(control(row).Value(), std::min(1.0, start + change), 1e-12);
  const auto calls = host.Calls();
  EXPECT_EQ(calls.front(), (EditorCall{EditorCall::Begin, control(row).ParamIdx()}));
  EXPECT_EQ(calls.back(), (EditorCall{EditorCall::End, control(row).ParamIdx()}));
}

INSTANTIATE_TEST_SUITE_P(Knobs, PanelDragTest,
                         ::testing::Values(PanelDrag{8, 780, 78, false, 0.25},      // Quality, plain
                                           PanelDrag{1, 60, 99, false, 0.25},       // Power, with text
                                           PanelDrag{1, 60, 99, true, 0.025},       // fine
                                           PanelDrag{11, 1090, 78, false, 0.25}));  // Dry/Wet: limited

TEST_F(Panel, WheelStopsAtZero)
{
  // SetValue() alone sends nothing, so the log holds just the wheel's edit. One notch down from
  // 0.005 would be -0.005.
  control(9).SetValue(0.005);  // Makeup Gain
  panel->OnMouseWheel(990, 80, {}, -1);
  EXPECT_EQ(control(9).Value(), 0.0);
  EXPECT_THAT(host.Calls(), ElementsAre(EditorCall{EditorCall::Begin, 9}, EditorCall{EditorCall::Set, 9, 0.0},
                                        EditorCall{EditorCall::End, 9}));
}

TEST_F(Panel, RightClickGoesToContextMenuOnly)
{
  panel->OnMouseDown(680, 80, right);  // Color
  panel->OnMouseUp(680, 80, right);
  EXPECT_THAT(host.Calls(), ElementsAre(EditorCall{EditorCall::Popup, 6}));
  EXPECT_EQ(control(7).Value(), 0.5);
}

TEST_F(Panel, KnobImagesAreFramesOverBackground)
{
  // Stops on a failed decode before any pixel is read. 1560 = 20 * 78 and 1482 = 19 * 78, so each
  // frame begins on a whole pixel row.
  ASSERT_EQ(metal().width, 1158);
  ASSERT_EQ(strip(20).height, 1560);
  ASSERT_EQ(strip(19).height, 1482);
  for (std::int32_t row = 1; row <= 11; ++row) {
    EXPECT_EQ(imageError(row, 1.0), 0) << "row " << row;
  }
  // Outside the knobs the background is copied, alpha ignored.
  for (std::int32_t y : {10, 150}) {
    for (std::int32_t x = 0; x < 1158; ++x) {
      const gui::ColorARGB m = metal().at(x, y);
      ASSERT_EQ(panel->PixelAt(x, y), (gui::ColorARGB{255, m.R, m.G, m.B})) << x << "," << y;
    }
  }
}

TEST_F(Panel, ValueTextOnlyUnderKnobsWithText)
{
  // Counts the pixels in a knob's text band that differ from the bare background. The band starts
  // below the 78 pixel image, which ends at y 117, and stops at the bottom edge of the text knobs.
  auto changedInBand = [this](std::int32_t left) {
    int changed = 0;
    for (std::int32_t y = 119; y < 139; ++y) {
      for (std::int32_t x = left; x < left + 78; ++x) {
        const gui::ColorARGB m = metal().at(x, y);
        changed += panel->PixelAt(x, y) != gui::ColorARGB{255, m.R, m.G, m.B};
      }
    }
    return changed;
  };
  // Only a lower bound is asked for, so the exact shape of the glyphs is left open.
  EXPECT_GT(changedInBand(27), 20);   // "10.0 ms"
  EXPECT_GT(changedInBand(439), 10);  // "2.0"
  EXPECT_EQ(changedInBand(542), 0);   // Softness: no text
  EXPECT_EQ(changedInBand(1057), 0);  // Dry/Wet
}

TEST_F(Panel, OneChangedKnobRedrawsOnlyItsRectangle)
{
  // Nothing may be dirty yet, otherwise the rectangle checked below would cover more than the one
  // knob.
  EXPECT_TRUE(panel->OnTimer().IsZero());
  hostSets(0, 50.0);
  EXPECT_EQ(panel->OnTimer(), (gui::PixelRect{27, 40, 105, 139}));
  // 50 of 0 to 100 with shape 2 is 0.707107, which selects frame 14 of 20: 19 * 0.707107 + 0.5 =
  // 13.9, cut to 13, plus 1.
  EXPECT_EQ(imageError(1, 1.0), 0);
  EXPECT_EQ(dynamic_cast<IKnobMultiControlText&>(control(1)).ValueText(), "50.0 ms");
}

TEST_F(Panel, GrayedKnobDrawsAtQuarterWeightAndIgnoresMouse)
{
  control(6).SetGrayed(true);
  EXPECT_EQ(panel->OnTimer(), (gui::PixelRect{542, 40, 620, 118}));
  // One level of difference per channel is allowed for rounding in the weighted blend.
  EXPECT_LE(imageError(6, 0.25), 1);
  EXPECT_EQ(panel->HitTestControl(580, 80), 0);
  panel->OnMouseWheel(580, 80, {}, 5);
  EXPECT_TRUE(host.Calls().empty());
}

}  // namespace
}  // namespace Vexa
