// The editor panel at content scales other than 1.0: its size, how close its picture is to
// the panel-size one, that it is drawn at the finer resolution rather than enlarged, how
// the mouse maps back to panel pixels, and the image sets it draws from.

#include "gui/embedded_files.h"
#include "gui/image.h"
#include "plugin/editor_panel.h"
#include "resources/embedded.h"
#include "tests/gui/panel_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vexa {
namespace {

using test::EditorCall;

// The surface's pixels as R, G, B doubles, row by row.
struct Rgb
{
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<double> v;  // 3 per pixel
  double at(std::int32_t x, std::int32_t y, int c) const
  {
    return v[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3 +
             static_cast<std::size_t>(c)];
  }
};

Rgb pixelsOf(const gui::IGraphics& surface)
{
  Rgb out{surface.Width(), surface.Height(), {}};
  out.v.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 3);
  for (std::int32_t y = 0; y < out.height; ++y) {
    for (std::int32_t x = 0; x < out.width; ++x) {
      const gui::ColorARGB c = surface.PixelAt(x, y);
      out.v.insert(out.v.end(), {double(c.R), double(c.G), double(c.B)});
    }
  }
  return out;
}

// The means of each 2 x 2 block of `big` (twice as wide and tall as the result).
Rgb blockMeans(const Rgb& big)
{
  Rgb out{big.width / 2, big.height / 2, {}};
  for (std::int32_t y = 0; y < out.height; ++y) {
    for (std::int32_t x = 0; x < out.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        out.v.push_back((big.at(2 * x, 2 * y, c) + big.at(2 * x + 1, 2 * y, c) + big.at(2 * x, 2 * y + 1, c) +
                         big.at(2 * x + 1, 2 * y + 1, c)) /
                        4.0);
      }
    }
  }
  return out;
}

// `small` enlarged twice by bilinear interpolation between pixel centres (edges clamped):
// what an editor that only scales its finished picture up would show.
Rgb bilinearTwice(const Rgb& small)
{
  Rgb out{small.width * 2, small.height * 2, {}};
  auto sample = [&](double fx, double fy, int c) {
    const double x = std::clamp(fx, 0.0, small.width - 1.0), y = std::clamp(fy, 0.0, small.height - 1.0);
    const auto x0 = static_cast<std::int32_t>(x), y0 = static_cast<std::int32_t>(y);
    const std::int32_t x1 = std::min(x0 + 1, small.width - 1), y1 = std::min(y0 + 1, small.height - 1);
    const double tx = x - x0, ty = y - y0;
    const double top = small.at(x0, y0, c) * (1 - tx) + small.at(x1, y0, c) * tx;
    const double bottom = small.at(x0, y1, c) * (1 - tx) + small.at(x1, y1, c) * tx;
    return top * (1 - ty) + bottom * ty;
  };
  for (std::int32_t y = 0; y < out.height; ++y) {
    for (std::int32_t x = 0; x < out.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        out.v.push_back(sample((x + 0.5) / 2 - 0.5, (y + 0.5) / 2 - 0.5, c));
      }
    }
  }
  return out;
}

double meanAbsDifference(const Rgb& a, const Rgb& b)
{
  double sum = 0;
  for (std::size_t i = 0; i < a.v.size(); ++i) {
    sum += std::fabs(a.v[i] - b.v[i]);
  }
  return sum / static_cast<double>(a.v.size());
}

// Edge energy: the mean squared difference between neighbouring pixels (right and below).
// A step between two colours counts its full height squared where it is one pixel wide,
// half of that where enlarging spread it over two, so a sharp picture scores higher than
// the same picture enlarged.
double edgeEnergy(const Rgb& p, const gui::PixelRect& r)
{
  double sum = 0;
  std::size_t n = 0;
  for (std::int32_t y = r.top; y + 1 < r.bottom; ++y) {
    for (std::int32_t x = r.left; x + 1 < r.right; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double dx = p.at(x + 1, y, c) - p.at(x, y, c), dy = p.at(x, y + 1, c) - p.at(x, y, c);
        sum += dx * dx + dy * dy;
        ++n;
      }
    }
  }
  return sum / static_cast<double>(n);
}

double edgeEnergy(const Rgb& p) { return edgeEnergy(p, {0, 0, p.width, p.height}); }

// How much more edge energy the 2x picture must have than the enlarged 1x one.
constexpr double kSharper = 2.0;

class ContentScaleTest : public test::PanelTest
{
protected:
  Rgb drawnAt(double scale)
  {
    panel->SetContentScale(scale);
    panel->FullRedraw();
    return pixelsOf(*panel);
  }
};

TEST_F(ContentScaleTest, SizeIsThePanelTimesTheFactorRounded)
{
  struct Case
  {
    double scale;
    std::int32_t width, height;
  };
  for (const Case c : {Case{1.0, 1158, 155}, Case{1.25, 1448, 194}, Case{1.5, 1737, 233}, Case{2.0, 2316, 310},
                       Case{3.0, 3474, 465}}) {
    EXPECT_EQ(panel->SetContentScale(c.scale), c.scale);
    EXPECT_EQ(panel->Width(), c.width) << c.scale;
    EXPECT_EQ(panel->Height(), c.height) << c.scale;
    EXPECT_EQ(panel->StrideBytes(), c.width * 4);
    EXPECT_EQ(panel->PanelWidth(), 1158);
    EXPECT_EQ(panel->PanelHeight(), 155);
    EXPECT_EQ(panel->FullRedraw(), (gui::PixelRect{0, 0, c.width, c.height}));
  }
}

TEST_F(ContentScaleTest, FactorIsLimitedAndANonsenseOneKeepsTheLast)
{
  EXPECT_EQ(panel->SetContentScale(0.5), 1.0);
  EXPECT_EQ(panel->SetContentScale(4.0), 3.0);
  EXPECT_EQ(panel->Width(), 3474);
  EXPECT_EQ(panel->SetContentScale(std::nan("")), 3.0);
  EXPECT_EQ(panel->SetContentScale(0.0), 3.0);
  EXPECT_EQ(panel->SetContentScale(-2.0), 3.0);
  EXPECT_EQ(panel->ContentScale(), 3.0);
}

TEST_F(ContentScaleTest, BackToOneIsThePanelPixelForPixel)
{
  const Rgb before = pixelsOf(*panel);
  drawnAt(2.0);
  EXPECT_EQ(drawnAt(1.0).v, before.v);
}

TEST_F(ContentScaleTest, AChangeIsRedrawnWholeAtTheNextTick)
{
  panel->OnTimer();
  panel->SetContentScale(1.5);
  EXPECT_EQ(panel->OnTimer(), (gui::PixelRect{0, 0, 1737, 233}));
  EXPECT_TRUE(panel->OnTimer().Empty());  // and then only what changes
}

// Measure: the mean absolute difference per colour channel (0 ... 255) between the 2x
// picture's 2 x 2 block means and the 1x picture. Both are drawn from their own image
// sets and fonts, so they differ a little everywhere and more along text, where glyphs
// hinted at 20 pixels do not average to the ones hinted at 10; the bound leaves room for
// that and is far below what a wrong layout gives (a one-pixel shift of the panel
// already gives several times more).
TEST_F(ContentScaleTest, TwoByTwoBlocksOfTheDoubleSizeComeCloseToThePanel)
{
  const Rgb one = pixelsOf(*panel);
  const Rgb two = drawnAt(2.0);
  ASSERT_EQ(two.width, 2316);
  ASSERT_EQ(two.height, 310);
  const double mad = meanAbsDifference(blockMeans(two), one);
  RecordProperty("mean_abs_difference", std::to_string(mad));
  EXPECT_LT(mad, 3.0);

  // The same measure for the 1x panel against itself moved by one pixel, for scale.
  Rgb shifted = one;
  for (std::int32_t y = 0; y < one.height; ++y) {
    for (std::int32_t x = 0; x < one.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        shifted.v[(static_cast<std::size_t>(y) * one.width + x) * 3 + c] = one.at(std::max(0, x - 1), y, c);
      }
    }
  }
  RecordProperty("shifted_mean_abs_difference", std::to_string(meanAbsDifference(shifted, one)));
  EXPECT_GT(meanAbsDifference(shifted, one), 2 * mad);
}

// Sharp, not enlarged: the 2x picture's edges are steeper (edgeEnergy) than those of the
// 1x picture enlarged bilinearly, the smoothing a host or window system would apply;
// over the whole panel, and most of all in the value texts.
TEST_F(ContentScaleTest, DoubleSizeHasSharperEdgesThanAnEnlargedPanel)
{
  const Rgb one = pixelsOf(*panel);
  const Rgb two = drawnAt(2.0);
  const Rgb enlarged = bilinearTwice(one);
  RecordProperty("edge_energy_ratio", std::to_string(edgeEnergy(two) / edgeEnergy(enlarged)));
  EXPECT_GT(edgeEnergy(two), kSharper * edgeEnergy(enlarged));
  // The Power knob's value text "10.0 ms" (panel rows 119 to 138 of its column).
  const gui::PixelRect text{2 * 27, 2 * 119, 2 * 105, 2 * 139};
  RecordProperty("text_edge_energy_ratio", std::to_string(edgeEnergy(two, text) / edgeEnergy(enlarged, text)));
  EXPECT_GT(edgeEnergy(two, text), kSharper * edgeEnergy(enlarged, text));
  // And it is not the enlarged picture: they differ by more than the blocks do.
  RecordProperty("enlarged_mean_abs_difference", std::to_string(meanAbsDifference(two, enlarged)));
  EXPECT_GT(meanAbsDifference(two, enlarged), meanAbsDifference(blockMeans(two), one));
}

TEST_F(ContentScaleTest, ImagesAtAnEmbeddedScaleAreThatSetItself)
{
  for (const std::int32_t percent : {150, 200, 300}) {
    const gui::BitmapStrip uni = gui::LoadBitmapResource(resources::kUniKnobPng, "uni-small.png", 20);
    const gui::BitmapStrip scaled = gui::ScaledStrip(uni, percent / 100.0);
    const gui::BitmapStrip set =
        gui::LoadBitmapResource(gui::ScaledFileId(resources::kUniKnobPng, percent), "uni-small.png", 20);
    ASSERT_FALSE(set.Empty()) << percent;
    EXPECT_EQ(scaled.image, set.image) << percent;
    EXPECT_EQ(scaled.FrameWidth(), gui::ScaledLength(78, percent / 100.0));
  }
}

TEST_F(ContentScaleTest, OtherFactorsShrinkTheNextLargerSetFrameByFrame)
{
  const gui::BitmapStrip bi = gui::LoadBitmapResource(resources::kBiKnobPng, "bi-small.png", 19);
  const gui::BitmapStrip at125 = gui::ScaledStrip(bi, 1.25);
  ASSERT_FALSE(at125.Empty());
  EXPECT_EQ(at125.frames, 19);
  EXPECT_EQ(at125.FrameWidth(), 98);  // 97.5 rounded up
  EXPECT_EQ(at125.FrameHeight(), 98);
  EXPECT_EQ(at125.height, 98 * 19);
  EXPECT_EQ(gui::ScaledStrip(bi, 1.25).image, at125.image) << "cached";
  // Frame by frame: each frame's corner stays transparent (no bleeding from the frame
  // above), its centre opaque like the set's.
  for (std::int32_t k = 0; k < 19; ++k) {
    EXPECT_LT(at125.image->At(0, k * 98) >> 24, 8u) << k;
    EXPECT_EQ(at125.image->At(49, k * 98 + 49) >> 24, 255u) << k;
  }
}

TEST(Resample, KeepsAFlatColourAndAveragesACheckerboard)
{
  gui::Image flat{6, 6, std::vector<std::uint32_t>(36, 0xFF336699u)};
  const gui::Image up = gui::Resample(flat, 9, 9);
  for (std::uint32_t p : up.pixels) {
    EXPECT_EQ(p, 0xFF336699u);
  }
  // Shrinking takes every source pixel in: a checkerboard halved is grey (away from the
  // edges, where the filter folds back).
  gui::Image board{32, 32, {}};
  for (std::int32_t y = 0; y < 32; ++y) {
    for (std::int32_t x = 0; x < 32; ++x) {
      board.pixels.push_back(((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u);
    }
  }
  const gui::Image half = gui::Resample(board, 16, 16);
  for (std::int32_t y = 4; y < 12; ++y) {
    for (std::int32_t x = 4; x < 12; ++x) {
      EXPECT_NEAR(static_cast<double>(half.At(x, y) & 0xFF), 127.5, 2.0) << x << ", " << y;
    }
  }
  // Transparent pixels lend no colour: red at half alpha stays red.
  gui::Image edge{2, 1, {0x00000000u, 0xFFFF0000u}};
  const gui::Image one = gui::Resample(edge, 1, 1);
  EXPECT_EQ(one.pixels[0] & 0x00FFFFFFu, 0x00FF0000u);
  EXPECT_NEAR(static_cast<double>(one.pixels[0] >> 24), 127.5, 1.0);
}

// The mouse comes in window pixels and works in panel pixels: a drag of 100 panel pixels
// changes the knob by what it does at 1.0, however many window pixels that is.
TEST_F(ContentScaleTest, ADragOfAHundredPanelPixelsDoesTheSameAtEveryScale)
{
  auto dragPower = [&](double scale) {
    host.SetPlain(0, 10);
    panel->SetParameterFromPlug(0, host.Normalized(0));
    panel->SetContentScale(scale);
    const auto px = [scale](std::int32_t p) { return gui::ScaledLength(p, scale); };
    panel->OnMouseDown(px(60), px(110), left);
    // Up from panel row 110 (on the knob's image, above its text) to row 10, in uneven
    // steps of window pixels as a real pointer moves.
    const std::int32_t end = px(10);
    for (std::int32_t y = px(110) - 3; y > end; y -= 7) {
      panel->OnMouseDrag(px(60), y, left);
    }
    panel->OnMouseDrag(px(60), end, left);
    panel->OnMouseUp(px(60), end, left);
    return control(1).Value();
  };
  host.SetPlain(0, 10);
  const double start = host.Normalized(0);
  const double atOne = dragPower(1.0);
  // Gearing 4 over the 99-pixel control: 100 pixels raise the value by 100 / 99 / 4.
  EXPECT_NEAR(atOne, start + 100.0 / 99.0 / 4.0, 1e-9);
  for (const double scale : {1.5, 2.0, 3.0, 1.25}) {
    EXPECT_DOUBLE_EQ(dragPower(scale), atOne) << scale;
  }
}

TEST_F(ContentScaleTest, PointsMapBackToPanelPixels)
{
  panel->SetContentScale(2.0);
  EXPECT_EQ(panel->ToPanel(209), 104);
  EXPECT_EQ(panel->ToPanel(210), 105);
  panel->SetContentScale(1.5);
  EXPECT_EQ(panel->ToPanel(3), 2);
  EXPECT_EQ(panel->ToPanel(157), 104);
  EXPECT_EQ(panel->ToPanel(158), 105);
  // (105, 60) in panel pixels is the background, not the Power knob (right edge
  // exclusive), at any scale.
  host.ClearCalls();
  panel->SetContentScale(2.0);
  panel->OnMouseDown(210, 120, left);
  panel->OnMouseUp(210, 120, left);
  EXPECT_TRUE(host.Calls().empty());
  panel->OnMouseDown(209, 120, left);
  panel->OnMouseUp(209, 120, left);
  EXPECT_EQ(host.Calls().front(), (EditorCall{EditorCall::Begin, 0}));
}

TEST_F(ContentScaleTest, WheelAndTypingKeepTheirPanelRules)
{
  panel->SetContentScale(2.0);
  const double before = control(1).Value();
  panel->OnMouseWheel(120, 120, {}, 1);
  EXPECT_NEAR(control(1).Value(), before + 0.01, 1e-12);

  // A click on the value text (panel (60, 130)) opens the field over the text's
  // rectangle, drawn in window pixels at twice the size.
  panel->OnMouseDown(120, 260, left);
  panel->OnMouseUp(120, 260, left);
  ASSERT_TRUE(panel->ValueEntryOpen());
  EXPECT_EQ(panel->ValueEntryRect(), (gui::PixelRect{27, 119, 106, 140}));
  EXPECT_EQ(panel->ToPixels(panel->ValueEntryRect()), (gui::PixelRect{54, 238, 212, 280}));
  EXPECT_EQ(panel->ToPixels(panel->ValueEntryStyle()).size, 20);
  panel->OnTimer();
  EXPECT_EQ(panel->PixelAt(56, 240), (gui::ColorARGB{255, 255, 255, 255}));  // the field's white
  for (const char c : {'2', '5'}) {
    panel->OnKeyDown(0, 0, c);
  }
  panel->OnKeyDown(0, 0, gui::Key::kEnter);
  EXPECT_DOUBLE_EQ(host.ParamValue(0), 25.0);
}

}  // namespace
}  // namespace Vexa
