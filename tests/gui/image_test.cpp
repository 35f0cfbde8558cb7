/*
 * Checks PNG decoding, the file extension test and the loading of bitmap strips against images
 * whose pixels or sizes are known beforehand. The decoder tests build their PNG data in memory
 * with libpng, decode it again and compare single pixels as 0xAARRGGBB. The resource tests ask for
 * a strip by id, path and frame count, then look at its layout, or at the empty strip that stands
 * for a failed load.
 */
#include "gui/image.h"

#include "resources/embedded.h"
#include "tests/gui/test_images.h"

#include <gtest/gtest.h>
#include <png.h>

#include <string>

namespace Vexa::gui {
namespace {

// Encodes RGBA bytes (R, G, B, A per pixel) as a PNG file in memory.
std::vector<std::uint8_t> encodePng(std::int32_t w, std::int32_t h, const std::vector<std::uint8_t>& rgba,
                                    png_uint_32 format = PNG_FORMAT_RGBA)
{
  // libpng's simplified API wants the struct zeroed and the version set before the first call.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(w);
  png.height = static_cast<png_uint_32>(h);
  png.format = format;
  png_alloc_size_t size = 0;
  // With a null buffer this call just computes the size needed. The second call writes the file
  // and sets size to the bytes really used, to which the vector is then cut. A row stride of 0
  // means rows without padding.
  EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST(DecodePng, KeepsStraightAlphaPixels)
{
  // 3 x 2: opaque, half-transparent and fully transparent pixels of distinct colours.
  const std::vector<std::uint8_t> rgba = {255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 0,
                                          10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 255};
  const auto file = encodePng(3, 2, rgba);
  const auto image = DecodePng(file.data(), file.size());
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 3);
  ASSERT_EQ(image->height, 2);
  EXPECT_EQ(image->At(0, 0), 0xFFFF0000u);
  // The half-transparent green keeps its full 0xFF beside alpha 0x80; premultiplied it would be
  // 0x80008000. The next pixel likewise keeps its blue although its alpha is 0.
  EXPECT_EQ(image->At(1, 0), 0x8000FF00u);
  EXPECT_EQ(image->At(2, 0), 0x000000FFu);
  EXPECT_EQ(image->At(0, 1), 0x280A141Eu);
  EXPECT_EQ(image->At(2, 1), 0xFF5A646Eu);
}

TEST(DecodePng, ImageWithoutAlphaIsOpaque)
{
  // Three bytes per pixel here, so six bytes make two pixels, and the decoder has to supply the
  // alpha of 0xFF.
  const auto file = encodePng(2, 1, {1, 2, 3, 4, 5, 6}, PNG_FORMAT_RGB);
  const auto image = DecodePng(file.data(), file.size());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->At(0, 0), 0xFF010203u);
  EXPECT_EQ(image->At(1, 0), 0xFF040506u);
}

TEST(DecodePng, RefusesWhatIsNotAPng)
{
  const std::vector<std::uint8_t> junk(100, 0x42);
  EXPECT_FALSE(DecodePng(junk.data(), junk.size()));
  EXPECT_FALSE(DecodePng(nullptr, 0));
  // 4 x 4 pixels of four bytes are the 64 bytes passed in.
  auto file = encodePng(4, 4, std::vector<std::uint8_t>(64, 200));
  file.resize(file.size() / 2);  // cut inside the image data
  EXPECT_FALSE(DecodePng(file.data(), file.size()));
}

struct ExtensionCase
{
  const char* path;
  bool png;
};

void PrintTo(const ExtensionCase& c, std::ostream* os)
{
  *os << '"' << c.path << (c.png ? "\" is a PNG path" : "\" is not a PNG path");
}
class PngExtension : public ::testing::TestWithParam<ExtensionCase>
{};

TEST_P(PngExtension, OnlyTextAfterLastDotCounts)
{
  EXPECT_EQ(HasPngExtension(GetParam().path), GetParam().png) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Paths, PngExtension,
                         ::testing::Values(ExtensionCase{"resources/img/metal.png", true}, ExtensionCase{"a.PNG", true},
                                           ExtensionCase{"a.pNg", true}, ExtensionCase{"a.png.bak", false},
                                           ExtensionCase{"png", false}, ExtensionCase{"a.pn", false},
                                           ExtensionCase{"a.pngx", false}, ExtensionCase{"dir.png/file", false},
                                           ExtensionCase{"", false}, ExtensionCase{"a.", false}));

TEST(LoadBitmapResource, CapitalExtensionLoadsLikeSmall)
{
  const BitmapStrip small = LoadBitmapResource(102, "resources/img/uni-small.png", 20);
  const BitmapStrip capital = LoadBitmapResource(102, "resources/img/uni-small.PNG", 20);
  ASSERT_FALSE(capital.Empty());
  EXPECT_EQ(capital.width, 78);
  // The 20 frames are stacked from top to bottom, so one frame is 1560 / 20 = 78 pixels high.
  EXPECT_EQ(capital.height, 1560);
  EXPECT_EQ(capital.frames, 20);
  EXPECT_FALSE(capital.framesAreHorizontal);
  EXPECT_EQ(capital.FrameHeight(), 78);
  EXPECT_EQ(capital.image, small.image);  // one decoded image, shared through the cache
}

TEST(LoadBitmapResource, TheThreeEmbeddedImages)
{
  const BitmapStrip metal = LoadBitmapResource(101, "resources/img/metal.png", 1);
  const BitmapStrip bi = LoadBitmapResource(103, "resources/img/bi-small.png", 19);
  EXPECT_EQ(metal.width, 1158);
  EXPECT_EQ(metal.height, 155);
  EXPECT_EQ(bi.width, 78);
  EXPECT_EQ(bi.height, 1482);
  // 1482 / 19 = 78, the same frame height as the 20-frame strip.
  EXPECT_EQ(bi.FrameHeight(), 78);
}

TEST(LoadBitmapResource, NoImageGivesEmptyStrip)
{
  // A known id is not enough: the path must also end in a PNG extension.
  EXPECT_TRUE(LoadBitmapResource(102, "resources/img/uni-small.jpg", 20).Empty());
  EXPECT_TRUE(LoadBitmapResource(102, "resources/img/uni-small", 20).Empty());
  EXPECT_TRUE(LoadBitmapResource(999, "missing.png", 1).Empty());
  EXPECT_TRUE(LoadBitmapResource(resources::kEditorFont, "font.png", 1).Empty());  // not a PNG
  // A frame count of 0 is raised to 1.
  EXPECT_EQ(LoadBitmapResource(101, "resources/img/metal.png", 0).frames, 1);
}

}  // namespace
}  // namespace Vexa::gui
