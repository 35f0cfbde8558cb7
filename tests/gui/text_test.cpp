/*
 * Measures text and draws it in white on a small black canvas held in a vector, then judges the
 * drawing by the box around the changed pixels. That keeps most checks independent of exact glyph
 * shapes, so they state limits rather than sizes. The fixture prepares canvas and style, and a
 * test changes the style before it draws. A test that draws twice and needs separate results has
 * to fill the memory with black in between.
 */
#include "gui/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace Vexa::gui {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;

class TextTest : public ::testing::Test
{
protected:
  static constexpr int kW = 120;
  static constexpr int kH = 40;

  TextTest() : memory(kW * kH, kBlack)
  {
    // The canvas holds a pointer into memory, so tests may refill the vector but must not resize
    // it.
    canvas = {memory.data(), kW, kH, kW, {0, 0, kW, kH}};
    style.size = 10;
    style.color = {255, 255, 255, 255};
    style.style = TextStyle::kBold;
  }

  // Bounding box of every pixel that is no longer black; all zero when none.
  PixelRect inked() const
  {
    // Ends are exclusive: a single pixel at (3, 4) gives {3, 4, 4, 5}, one wide and one high.
    PixelRect box;
    bool any = false;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (memory[static_cast<std::size_t>(y) * kW + x] != kBlack) {
          // The first pixel replaces the box instead of joining it, so the zero box cannot pull
          // the result towards the origin.
          box = any ? box.Union({x, y, x + 1, y + 1}) : PixelRect{x, y, x + 1, y + 1};
          any = true;
        }
      }
    }
    return box;
  }

  std::vector<std::uint32_t> memory;
  Canvas canvas;
  TextStyle style;
};

TEST_F(TextTest, OneLineCentredFromTopEdge)
{
  const PixelRect rect{20, 10, 98, 30};
  const PixelRect box = MeasureText(style, "10.0 ms", rect);
  EXPECT_EQ(box.top, 10);
  EXPECT_EQ(box.H(), 10);
  EXPECT_GT(box.W(), 20);
  // The margins on both sides may differ by one pixel, because an odd remainder cannot be halved.
  EXPECT_LE(std::abs((box.left - rect.left) - (rect.right - box.right)), 1);

  ASSERT_TRUE(DrawText(canvas, style, "10.0 ms", rect));
  const PixelRect ink = inked();
  EXPECT_GE(ink.top, 10);          // nothing above the cell's top
  EXPECT_LE(ink.bottom, 10 + 10);  // digits and "ms" have no descenders
  EXPECT_GE(ink.left, box.left - 1);
  EXPECT_LE(ink.right, box.right + 1);
  EXPECT_GT(ink.W(), 15);
  EXPECT_GE(ink.H(), 6);
}

TEST_F(TextTest, AlignmentNearAndFar)
{
  const PixelRect rect{20, 10, 98, 30};
  style.align = TextStyle::kAlignNear;
  const PixelRect near = MeasureText(style, "2.0", rect);
  style.align = TextStyle::kAlignFar;
  const PixelRect far = MeasureText(style, "2.0", rect);
  EXPECT_EQ(near.left, 20);
  EXPECT_EQ(far.right, 98);
  EXPECT_EQ(near.W(), far.W());
}

TEST_F(TextTest, NotClippedToRectButToCanvas)
{
  // A rect narrower than the text, touching the canvas's left edge.
  ASSERT_TRUE(DrawText(canvas, style, "-40.0 dB", {0, 5, 10, 25}));
  const PixelRect ink = inked();
  EXPECT_EQ(ink.left, 0);
  // The ink goes past the rectangle's right edge at 10, so the rectangle places the text without
  // cutting it.
  EXPECT_GT(ink.right, 10);
  // Now the canvas clip is the limit, and the text must stop at column 12.
  canvas.clip = {0, 0, 12, kH};
  std::fill(memory.begin(), memory.end(), kBlack);
  DrawText(canvas, style, "-40.0 dB", {0, 5, 10, 25});
  EXPECT_LE(inked().right, 12);
}

TEST_F(TextTest, EveryFaceNameDrawsTheEmbeddedFace)
{
  DrawText(canvas, style, "12.5", {0, 0, kW, 20});
  // A copy of the pixels, since the next drawing reuses the same memory.
  const auto verdana = memory;
  std::fill(memory.begin(), memory.end(), kBlack);
  style.SetFace("Some Face That Is Not Installed Anywhere");
  // The name has 40 characters, of which the style keeps the first 31.
  EXPECT_EQ(std::string(style.face).size(), 31u);
  DrawText(canvas, style, "12.5", {0, 0, kW, 20});
  EXPECT_EQ(memory, verdana);
}

TEST_F(TextTest, SizeIsCellHeight)
{
  style.size = 20;
  const PixelRect box = MeasureText(style, "0", {0, 0, kW, 40});
  DrawText(canvas, style, "0", {0, 0, kW, 40});
  EXPECT_EQ(box.H(), 20);
  EXPECT_GE(inked().H(), 12);  // a digit is most of the ascent
  EXPECT_LE(inked().bottom, 20);
}

TEST_F(TextTest, TurnedTextRunsUpwards)
{
  style.orientation = 90;
  style.align = TextStyle::kAlignNear;
  // At 90 degrees near alignment starts at the bottom: the text begins around row 35 and climbs,
  // so the ink is taller than wide.
  ASSERT_TRUE(DrawText(canvas, style, "123456", {10, 35, 110, 40}));
  const PixelRect ink = inked();
  EXPECT_GT(ink.H(), ink.W());
  EXPECT_LE(ink.bottom, 36);
}

TEST_F(TextTest, ItalicSlantsAndNonAntialiasedIsTwoLevel)
{
  DrawText(canvas, style, "1.0", {0, 0, kW, 20});
  const auto upright = memory;
  std::fill(memory.begin(), memory.end(), kBlack);
  style.style = TextStyle::kItalic;
  ASSERT_TRUE(DrawText(canvas, style, "1.0", {0, 0, kW, 20}));
  EXPECT_NE(memory, upright);
  EXPECT_FALSE(inked().IsZero());

  std::fill(memory.begin(), memory.end(), kBlack);
  style.style = TextStyle::kBold;
  style.quality = TextQuality::NonAntialiased;
  ASSERT_TRUE(DrawText(canvas, style, "1.0", {0, 0, kW, 20}));
  EXPECT_FALSE(inked().IsZero());
  for (std::uint32_t p : memory) {
    // Without antialiasing a pixel is either background or full text colour, with no blended edge
    // between them.
    ASSERT_TRUE(p == kBlack || p == 0xFFFFFFFFu);
  }
}

TEST_F(TextTest, EmptyTextDrawsNothing)
{
  EXPECT_TRUE(DrawText(canvas, style, "", {0, 0, kW, kH}));
  EXPECT_TRUE(inked().IsZero());
  // Nothing to draw still counts as success for DrawText, while the measured box is empty.
  EXPECT_TRUE(MeasureText(style, "", {5, 5, 25, 25}).Empty());
}

}  // namespace
}  // namespace Vexa::gui
