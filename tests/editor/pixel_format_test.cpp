// Conversion of the surface's pixels into other window-system layouts.

#include "gui/platform/pixel_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace Vexa::gui {
namespace {

// Checks how a PixelFormat, given as bits per pixel, three channel masks and a byte order, is
// classified and then used to convert 32-bit surface pixels. The tests go from deciding whether a
// layout needs conversion or can be written at all, through packing single pixels, to converting a
// rectangle between two buffers. This constant is the reference layout: its byte order follows the
// machine, because surface pixels are native 32-bit integers.
constexpr PixelFormat kSurface{32, 0xFF0000u, 0xFF00u, 0xFFu, std::endian::native == std::endian::big};

TEST(PixelFormat, SurfaceLayoutNeedsNoConversion)
{
  EXPECT_TRUE(IsSupported(kSurface));
  EXPECT_TRUE(IsSurfaceLayout(kSurface));
  // Same masks and depth with the other byte order: the bytes in memory differ, so a plain copy
  // would be wrong.
  PixelFormat swapped = kSurface;
  swapped.msbFirst = !swapped.msbFirst;
  EXPECT_FALSE(IsSurfaceLayout(swapped));
  EXPECT_FALSE(IsSurfaceLayout({32, 0xFFu, 0xFF00u, 0xFF0000u, kSurface.msbFirst}));  // BGR
  EXPECT_FALSE(IsSurfaceLayout({24, 0xFF0000u, 0xFF00u, 0xFFu, kSurface.msbFirst}));  // packed 3 bytes
}

struct SupportCase
{
  PixelFormat format;
  bool supported;
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing case. std::hex is
// sticky, hence the std::dec after the masks.
void PrintTo(const SupportCase& c, std::ostream* os)
{
  *os << c.format.bitsPerPixel << "-bit, masks " << std::hex << c.format.redMask << "/" << c.format.greenMask << "/"
      << c.format.blueMask << std::dec << (c.supported ? ", supported" : ", refused");
}
class PixelFormatSupport : public ::testing::TestWithParam<SupportCase>
{};

TEST_P(PixelFormatSupport, AcceptsOnlyTrueColorLayoutsItCanWrite)
{
  EXPECT_EQ(IsSupported(GetParam().format), GetParam().supported);
}

// Each refused layout breaks a rule on unit size or masks; the last one has an empty red mask,
// which leaves red nowhere to go.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PixelFormatSupport,
    ::testing::Values(SupportCase{{16, 0xF800u, 0x07E0u, 0x001Fu, false}, true},      // RGB565
                      SupportCase{{32, 0x3FF00000u, 0xFFC00u, 0x3FFu, false}, true},  // 10 bits a channel
                      SupportCase{{24, 0xFF0000u, 0xFF00u, 0xFFu, true}, true},
                      SupportCase{{12, 0xF00u, 0xF0u, 0xFu, false}, false},        // no such memory unit
                      SupportCase{{16, 0xFF0000u, 0xFF00u, 0xFFu, false}, false},  // masks beyond 16 bits
                      SupportCase{{32, 0xF0F000u, 0xFF00u, 0xFFu, false}, false},  // mask with a hole
                      SupportCase{{32, 0u, 0xFF00u, 0xFFu, false}, false}));

TEST(PixelFormat, ChannelsAreScaledToTheirMasksRoundedToNearest)
{
  const PixelFormat rgb565{16, 0xF800u, 0x07E0u, 0x001Fu, false};
  EXPECT_EQ(PackPixel(rgb565, 0xFFFFFFFFu), 0xFFFFu);
  EXPECT_EQ(PackPixel(rgb565, 0xFF000000u), 0x0000u);
  // 128 of 255 is 15.56 of 31 (red, blue) and 32.12 of 63 (green).
  EXPECT_EQ(PackPixel(rgb565, 0xFF808080u), (16u << 11) | (32u << 5) | 16u);
  const PixelFormat bgr{32, 0xFFu, 0xFF00u, 0xFF0000u, false};
  EXPECT_EQ(PackPixel(bgr, 0xFF123456u), 0x563412u);
  const PixelFormat ten{32, 0x3FF00000u, 0xFFC00u, 0x3FFu, false};
  // Full red must fill all ten bits: 255 becomes 1023, where a plain shift left by two would stop
  // at 1020.
  EXPECT_EQ(PackPixel(ten, 0xFFFF0000u), 0x3FF00000u);
  EXPECT_EQ(PackPixel(ten, 0xFF000001u), 4u);  // 1 of 255 is 4.01 of 1023
}

TEST(PixelFormat, ConvertsOnlyTheRectInTheRequestedByteOrder)
{
  // A 3 x 2 surface; convert its right column into 24-bit pixels, both byte orders.
  const std::vector<std::uint32_t> src = {0xFF010203u, 0xFF040506u, 0xFF0A0B0Cu, 0xFF111213u, 0xFF141516u, 0xFF1A1B1Cu};
  for (const bool msbFirst : {false, true}) {
    const PixelFormat f{24, 0xFF0000u, 0xFF00u, 0xFFu, msbFirst};
    const std::size_t stride = RowBytes(f, 3);
    EXPECT_EQ(stride, 12u);  // 9 bytes padded to 12
    // 0xEE occurs in no source pixel, so a byte that still holds it was not written.
    std::vector<std::uint8_t> dst(stride * 2, 0xEE);
    // The rect is left, top, right, bottom with right and bottom exclusive: column 2 of rows 0 and
    // 1. At 3 bytes a pixel that is bytes 6 to 8 of each row.
    ConvertRect(f, src.data(), 3, dst.data(), stride, {2, 0, 3, 2});
    const std::vector<std::uint8_t> first =
        msbFirst ? std::vector<std::uint8_t>{0x0A, 0x0B, 0x0C} : std::vector<std::uint8_t>{0x0C, 0x0B, 0x0A};
    const std::vector<std::uint8_t> second =
        msbFirst ? std::vector<std::uint8_t>{0x1A, 0x1B, 0x1C} : std::vector<std::uint8_t>{0x1C, 0x1B, 0x1A};
    EXPECT_EQ(std::vector<std::uint8_t>(dst.begin() + 6, dst.begin() + 9), first) << "msbFirst " << msbFirst;
    EXPECT_EQ(std::vector<std::uint8_t>(dst.begin() + stride + 6, dst.begin() + stride + 9), second);
    // Probes both ends of the two pixels left of the rect, in each row, and the first padding byte
    // after it.
    for (std::size_t i : {std::size_t{0}, std::size_t{5}, std::size_t{9}, stride, stride + 5}) {
      EXPECT_EQ(dst[i], 0xEE) << "byte " << i << " is outside the rect";
    }
  }
}

}  // namespace
}  // namespace Vexa::gui
