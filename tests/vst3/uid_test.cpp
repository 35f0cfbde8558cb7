// Byte layout and text form of 16-byte ids, and a compile of every vst3/ header
// (their static_asserts pin the struct layouts).

#include "vst3/audio_processor.h"
#include "vst3/base.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/factory.h"
#include "vst3/stream.h"
#include "vst3/view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vst3 = Vexa::vst3;

namespace {

// Reads exactly 16 bytes in memory order, high nibble first, so the result shows the stored
// layout, which uid_text hides.
std::string hex_bytes(const char* id)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (int k = 0; k < 16; ++k) {
    // Plain char may be signed. Without the cast a byte such as 0xE8 would turn negative and index
    // outside digits.
    const auto b = static_cast<unsigned char>(id[k]);
    s += digits[b >> 4];
    s += digits[b & 0xF];
  }
  return s;
}

}  // namespace

TEST(Uid, ComponentIdHasThePlatformByteOrder)
{
#if VEXA_VST3_WINDOWS
  // The first word, E831FF31, is stored as 31 FF 31 E8. The second, F2D54301, is swapped within
  // each 16-bit half, giving D5 F2 01 43. The last eight bytes match the other layout.
  EXPECT_EQ(hex_bytes(vst3::IComponent::iid), "31FF31E8D5F20143928EBBEE25697802");
#else
  EXPECT_EQ(hex_bytes(vst3::IComponent::iid), "E831FF31F2D54301928EBBEE25697802");
#endif
}

TEST(Uid, TextIsTheFourWordsInUppercaseHex)
{
  // Outside the platform switch, since the text must be the same under either byte order.
  EXPECT_STREQ(vst3::uid_text(vst3::IComponent::iid).data(), "E831FF31F2D54301928EBBEE25697802");
  EXPECT_STREQ(vst3::uid_text(vst3::FUnknown::iid).data(), "0000000000000000C000000000000046");
  constexpr auto module_class = vst3::make_tuid(0xF2AEE70D, 0x00DE4F4E, 0x516F726C /*Qorl*/, 0x6C767532 /*lvu2*/);
  EXPECT_STREQ(vst3::uid_text(module_class).data(), "F2AEE70D00DE4F4E516F726C6C767532");
}

TEST(Uid, WordsRoundTripThroughBytes)
{
  constexpr auto id = vst3::make_tuid(0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210);
  constexpr auto words = vst3::uid_words(id);
  // Checked at compile time, so a broken round trip stops the build.
  static_assert(words[0] == 0x01234567 && words[1] == 0x89ABCDEF && words[2] == 0xFEDCBA98 && words[3] == 0x76543210);
  SUCCEED();
}

TEST(Uid, EqualityComparesAllSixteenBytes)
{
  auto copy = vst3::IEditController::iid;
  EXPECT_TRUE(vst3::uid_equal(copy, vst3::IEditController::iid));
  // Flips one bit of the last byte, which a comparison stopping short of 16 would miss.
  copy.bytes[15] ^= 1;
  EXPECT_FALSE(vst3::uid_equal(copy, vst3::IEditController::iid));
  EXPECT_FALSE(vst3::uid_equal(nullptr, vst3::IEditController::iid));
  EXPECT_FALSE(vst3::uid_equal(vst3::IComponent::iid, vst3::IAudioProcessor::iid));
}
