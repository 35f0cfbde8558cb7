/*
 * Checks the embedded resources through find, which maps an integer id to an optional Blob of data
 * pointer and size. One parameterised test reads PNG headers straight from the bytes and compares
 * them with a table of expected sizes, so a new image needs a new row there. The remaining tests
 * check the font's header, that distinct ids give distinct addresses, and that unlisted ids give
 * an empty optional.
 */
#include "resources/embedded.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using Vexa::resources::Blob;
using Vexa::resources::find;

std::uint32_t read_be32(const std::uint8_t* p)
{
  // Each byte is widened to unsigned 32 bits before shifting, since a byte of 0x80 or more shifted
  // by 24 would not fit a signed int. Bytes 00 00 00 0D give 13. The caller guarantees four
  // readable bytes.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

struct PngCase
{
  const char* name;
  int id;
  std::uint32_t width;
  std::uint32_t height;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of a raw byte
// dump.
void PrintTo(const PngCase& c, std::ostream* os) { *os << c.name; }

std::string png_case_name(const ::testing::TestParamInfo<PngCase>& info) { return info.param.name; }

class EmbeddedPng : public ::testing::TestWithParam<PngCase>
{};

// Signature, then the IHDR chunk first: 8-bit RGBA (colour type 6) at the stated size.
TEST_P(EmbeddedPng, IsRgba8PngOfStatedSize)
{
  const PngCase c = GetParam();
  const std::optional<Blob> blob = find(c.id);
  ASSERT_TRUE(blob.has_value());
  ASSERT_NE(blob->data, nullptr);
  // Signature 8, chunk length and type 8, IHDR data 13, CRC 4: 33 bytes. Being fatal, it keeps the
  // fixed-offset reads below inside the blob.
  ASSERT_GE(blob->size, 8u + 8u + 13u + 4u);

  const std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_EQ(std::memcmp(blob->data, signature.data(), signature.size()), 0);

  // Points at the chunk's length field, so the type is at +4 and the data starts at +8.
  const std::uint8_t* ihdr = blob->data + 8;
  EXPECT_EQ(read_be32(ihdr), 13u);
  EXPECT_EQ(std::memcmp(ihdr + 4, "IHDR", 4), 0);
  EXPECT_EQ(read_be32(ihdr + 8), c.width);
  EXPECT_EQ(read_be32(ihdr + 12), c.height);
  EXPECT_EQ(ihdr[16], 8) << "bit depth";
  EXPECT_EQ(ihdr[17], 6) << "colour type RGBA";

  // The last chunk is IEND, so the embedded copy is whole.
  EXPECT_EQ(std::memcmp(blob->data + blob->size - 8, "IEND", 4), 0);
}

// Half pixels round up: Metal at 1.5 is 155 * 1.5 = 232.5, listed as 233. Knob heights are written
// as frame side times frame count, 1560 / 78 = 20.
INSTANTIATE_TEST_SUITE_P(
    Images, EmbeddedPng,
    ::testing::Values(PngCase{"Metal", Vexa::resources::kMetalPng, 1158, 155},
                      PngCase{"UniKnob", Vexa::resources::kUniKnobPng, 78, 1560},
                      PngCase{"BiKnob", Vexa::resources::kBiKnobPng, 78, 1482},
                      // The sets for content scales 1.5, 2 and 3: every
                      // side times the scale, frames whole.
                      PngCase{"Metal150", 101150, 1737, 233}, PngCase{"UniKnob150", 102150, 117, 117 * 20},
                      PngCase{"BiKnob150", 103150, 117, 117 * 19}, PngCase{"Metal200", 101200, 2316, 310},
                      PngCase{"UniKnob200", 102200, 156, 156 * 20}, PngCase{"BiKnob200", 103200, 156, 156 * 19},
                      PngCase{"Metal300", 101300, 3474, 465}, PngCase{"UniKnob300", 102300, 234, 234 * 20},
                      PngCase{"BiKnob300", 103300, 234, 234 * 19}),
    png_case_name);

TEST(EmbeddedFont, IsTrueTypeFace)
{
  const std::optional<Blob> blob = find(Vexa::resources::kEditorFont);
  ASSERT_TRUE(blob.has_value());
  ASSERT_GE(blob->size, 12u);
  EXPECT_EQ(read_be32(blob->data), 0x00010000u) << "TrueType sfnt version";
  const std::uint32_t tables = (std::uint32_t{blob->data[4]} << 8) | blob->data[5];
  EXPECT_GT(tables, 0u);
  // A 12-byte header is followed by 16 bytes per table record, so 10 tables need at least 172
  // bytes.
  EXPECT_GE(blob->size, 12u + 16u * tables) << "table directory fits";
}

TEST(EmbeddedResources, EachIdHasItsOwnBytes)
{
  const int ids[] = {Vexa::resources::kMetalPng,
                     Vexa::resources::kUniKnobPng,
                     Vexa::resources::kBiKnobPng,
                     101150,
                     102150,
                     103150,
                     101200,
                     102200,
                     103200,
                     101300,
                     102300,
                     103300,
                     Vexa::resources::kEditorFont};
  for (int a : ids) {
    for (int b : ids) {
      if (a != b) {
        // Compares addresses, not contents.
        EXPECT_NE(find(a)->data, find(b)->data) << a << " vs " << b;
      }
    }
  }
  EXPECT_EQ(find(Vexa::resources::kMetalPng)->data, find(Vexa::resources::kMetalPng)->data);
}

TEST(EmbeddedResources, UnknownIdGivesNothing)
{
  // Includes near misses of the scaled ids, such as 101250, whose ending lies between the listed
  // 200 and 300.
  for (int id : {0, -1, 100, 104, 200, 202, 1010, 101100, 101250, 104200}) {
    EXPECT_FALSE(find(id).has_value()) << id;
  }
}

}  // namespace
