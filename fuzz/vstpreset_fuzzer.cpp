// The .vstpreset reader on any bytes.
//
// Properties: decode_preset either returns a preset or throws std::runtime_error (nothing
// else, no crash or memory error); a preset it returns has a class ID of 32 uppercase hex
// digits, and encoding it and reading that back gives the same preset.

#include "cli/render/vstpreset.h"
#include "fuzz_input.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Vexa::render::PresetFile preset;
  try {
    preset = Vexa::render::decode_preset(std::span<const std::uint8_t>(data, size));
  } catch (const std::runtime_error&) {
    return 0;
  }
  VEXA_FUZZ_CHECK(preset.class_id.size() == 32);
  for (const char c : preset.class_id) {
    VEXA_FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(static_cast<unsigned char>(c)));
  }
  const Vexa::render::PresetFile again = Vexa::render::decode_preset(Vexa::render::encode_preset(preset));
  VEXA_FUZZ_CHECK(again.class_id == preset.class_id);
  VEXA_FUZZ_CHECK(again.component == preset.component);
  VEXA_FUZZ_CHECK(again.controller == preset.controller);
  return 0;
}
