/*
 * Checks the steps that lead from a control's value to pixels: choosing a frame of a strip,
 * finding that frame's first row, blending one pixel and drawing a whole frame. The first three
 * are tested as plain functions with worked numbers, partly against a reference blend from the
 * test helpers. DrawFrame is then run on a small black surface in memory, whose pixels are read
 * back. Frames count from 1 throughout, and colours are packed as 0xAARRGGBB.
 */
#include "gui/canvas.h"

#include "tests/gui/test_images.h"

#include <gtest/gtest.h>

#include <limits>

namespace Vexa::gui {
namespace {

// One expectation: a strip of `frames` frames shown at `value`, nominally 0 to 1, must give the
// one-based `frame`.
struct FrameCase
{
  std::int32_t frames;
  double value;
  std::int32_t frame;
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
  *os << c.value << " of " << c.frames << " frames -> frame " << c.frame;
}
class FrameChoice : public ::testing::TestWithParam<FrameCase>
{};

TEST_P(FrameChoice, RoundsToNearestFrameWithinStrip)
{
  const auto [frames, value, frame] = GetParam();
  EXPECT_EQ(FrameForValue(frames, value), frame);
}

INSTANTIATE_TEST_SUITE_P(Edges, FrameChoice,
                         ::testing::Values(FrameCase{20, 0.024, 1}, FrameCase{20, 0.316228, 7}, FrameCase{20, 0.0, 1},
                                           FrameCase{20, 1.0, 20}, FrameCase{20, 0.5, 11}, FrameCase{19, 0.5, 10},
                                           FrameCase{19, 1.0, 19}, FrameCase{20, 0.0263, 1}, FrameCase{20, 0.0264, 2},
                                           FrameCase{20, -0.3, 1}, FrameCase{20, 1.7, 20},
                                           FrameCase{20, std::numeric_limits<double>::quiet_NaN(), 1},
                                           FrameCase{1, 0.7, 1}));

// The row is height * (frame - 1) / frames, rounded at the end: 1560 * 6 / 20 = 468. Rounding the
// frame height first would give 2 * 33 = 66 for the last case instead of 67.
TEST(FrameOffset, RoundsRowOfFrame)
{
  EXPECT_EQ(FrameOffset(1560, 20, 1), 0);
  EXPECT_EQ(FrameOffset(1560, 20, 7), 468);
  EXPECT_EQ(FrameOffset(1482, 19, 10), 702);
  EXPECT_EQ(FrameOffset(100, 3, 2), 33);  // 33.33
  EXPECT_EQ(FrameOffset(100, 3, 3), 67);  // 66.67
}

TEST(BlendPixel, NormalAtFullWeightMatchesSourceOverExactly)
{
  // The steps 5, 17 and 15 all divide 255, so each loop reaches both 0 and 255, where rounding
  // errors in a blend would show as a colour that is not quite kept or replaced.
  for (int a = 0; a < 256; a += 5) {
    for (int s = 0; s < 256; s += 17) {
      for (int d = 0; d < 256; d += 15) {
        const ColorARGB src{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(s), 0, 255};
        const ColorARGB dst{255, static_cast<std::uint8_t>(d), 200, 0};
        const ColorARGB got = ColorARGB::FromPacked(BlendPixel(dst.Packed(), src.Packed(), {}));
        ASSERT_EQ(got, test::ReferenceOver(dst, src, 1.0)) << a << " " << s << " " << d;
      }
    }
  }
}

TEST(BlendPixel, WeightScalesSourceAlpha)
{
  const ColorARGB dst{255, 10, 100, 250};
  const ColorARGB src{200, 250, 0, 30};
  const ColorARGB want = test::ReferenceOver(dst, src, 0.25);
  const ColorARGB got = ColorARGB::FromPacked(BlendPixel(dst.Packed(), src.Packed(), {BlendMode::kNormal, 0.25}));
  EXPECT_NEAR(got.R, want.R, 1);
  EXPECT_NEAR(got.G, want.G, 1);
  EXPECT_NEAR(got.B, want.B, 1);
  EXPECT_EQ(got.A, 255);
  // Weight 0 leaves the surface; a weight above 1 counts as 1.
  EXPECT_EQ(BlendPixel(dst.Packed(), src.Packed(), {BlendMode::kNormal, 0.0}), dst.Packed());
  // The source is opaque, so full weight must give exactly its colour; a weight of 3 taken as it
  // is would overshoot.
  EXPECT_EQ(BlendPixel(dst.Packed(), 0xFF123456u, {BlendMode::kNormal, 3.0}), 0xFF123456u);
}

TEST(BlendPixel, OtherMethods)
{
  const std::uint32_t dst = 0xFF804020u;
  // Replacement copies colour whatever the source alpha, and the result stays opaque.
  EXPECT_EQ(BlendPixel(dst, 0x00123456u, {BlendMode::kReplacement, 1.0}), 0xFF123456u);
  // Half weight goes half way to black: 0x80, 0x40 and 0x20 become 0x40, 0x20 and 0x10, although
  // the source alpha is 0.
  EXPECT_EQ(BlendPixel(dst, 0x00000000u, {BlendMode::kReplacement, 0.5}), 0xFF402010u);
  // Additive saturates at 255.
  EXPECT_EQ(BlendPixel(dst, 0xFFA0A0A0u, {BlendMode::kAdditive, 1.0}), 0xFFFFE0C0u);
  // Dodge: a black source keeps the surface, a white one saturates it.
  EXPECT_EQ(BlendPixel(dst, 0xFF000000u, {BlendMode::kDodge, 1.0}), dst);
  EXPECT_EQ(BlendPixel(dst, 0xFFFFFFFFu, {BlendMode::kDodge, 1.0}), 0xFFFFFFFFu);
  // A half-bright source doubles the surface: 0x40 becomes 0x80 and 0x20 becomes 0x40, while 0x80
  // would pass 255 and stops at 0xFF.
  EXPECT_EQ(BlendPixel(dst, 0xFF808080u, {BlendMode::kDodge, 1.0}), 0xFFFF8040u);
}

class DrawFrameTest : public ::testing::Test
{
protected:
  // The canvas points into `memory`, so the vector must not be resized while a test draws.
  DrawFrameTest() : memory(10 * 10, 0xFF000000u) { canvas = {memory.data(), 10, 10, 10, {0, 0, 10, 10}}; }
  std::uint32_t at(int x, int y) const { return memory[static_cast<std::size_t>(y) * 10 + x]; }

  std::vector<std::uint32_t> memory;
  Canvas canvas;
  // Three 4 x 3 frames; every pixel tells its frame (red) and its row inside it (green).
  BitmapStrip strip = MakeStrip(
      test::MakeImage(4, 9, [](int, int y) { return 0xFF000000u | ((y / 3 + 1) << 16) | ((y % 3) << 8); }), 3);
};

TEST_F(DrawFrameTest, DrawsOneFrameAtRectTopLeft)
{
  ASSERT_TRUE(DrawFrame(canvas, strip, {2, 1, 9, 9}, 2, {}));
  EXPECT_EQ(at(2, 1), 0xFF020000u);
  EXPECT_EQ(at(5, 3), 0xFF020200u);
  EXPECT_EQ(at(6, 3), 0xFF000000u);  // one frame wide, not the whole rect
  EXPECT_EQ(at(2, 4), 0xFF000000u);  // one frame tall: frame 3 is not drawn
  EXPECT_EQ(at(1, 1), 0xFF000000u);
}

TEST_F(DrawFrameTest, FrameIsLimitedAndDrawingClipped)
{
  canvas.clip = {0, 0, 3, 2};
  // With the rectangle starting at (-2, -1), surface pixel (0, 0) shows the frame's column 2, row
  // 1. Red 3 in the result proves the limited frame number, green 1 the row.
  ASSERT_TRUE(DrawFrame(canvas, strip, {-2, -1, 8, 8}, 7, {}));  // frame 7 of 3 -> 3
  EXPECT_EQ(at(0, 0), 0xFF030100u);                              // frame row 1, column 2
  EXPECT_EQ(at(1, 1), 0xFF030200u);
  EXPECT_EQ(at(2, 0), 0xFF000000u);  // past the frame's right edge
  EXPECT_EQ(at(0, 2), 0xFF000000u);  // outside the clip
}

TEST_F(DrawFrameTest, EmptyStripDrawsNothing)
{
  // A strip without an image is refused with false, and the count confirms that all 10 * 10 pixels
  // kept the background.
  EXPECT_FALSE(DrawFrame(canvas, MakeStrip(nullptr, 3), {0, 0, 10, 10}, 1, {}));
  EXPECT_EQ(std::count(memory.begin(), memory.end(), 0xFF000000u), 100);
}

}  // namespace
}  // namespace Vexa::gui
