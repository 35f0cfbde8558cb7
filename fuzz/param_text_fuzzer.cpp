// Value texts for every parameter: getParamValueByString of the same text for each
// identifier, then setParamNormalized with what it gave, then the text of that value.
//
// Input: a raw value (8 bytes) and an identifier (4 bytes) tried as well, then the text as
// UTF-16 code units (2 bytes each, any unit, unpaired surrogates included), at most 127.
// Properties: no crash or memory error; a plug-in parameter's text gives a value in [0, 1]
// that setParamNormalized takes; getParamNormalized stays in [0, 1] after any
// setParamNormalized (the raw value too); bypass texts give 0 or 1; every value text is
// NUL-terminated within the host's 128 units.

#include "bundle_instance.h"
#include "framework/host_types.h"
#include "fuzz_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vst3 = Vexa::vst3;

namespace {

void CheckValueText(vst3::IEditController* ctrl, vst3::ParamID id, double normalized)
{
  vst3::String128 text;
  std::fill(std::begin(text), std::end(text), u'\xffff');
  if (ctrl->getParamStringByValue(id, normalized, text) == vst3::kResultOk) {
    VEXA_FUZZ_CHECK(std::find(std::begin(text), std::end(text), u'\0') != std::end(text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Vexa::fuzz::FuzzInput input(data, size);
  Vexa::fuzz::BundleInstance& b = Vexa::fuzz::BundleInstance::Get();
  vst3::IEditController* ctrl = b.Controller();
  const double raw = input.RawDouble();
  const vst3::ParamID extraId = input.U32();
  std::vector<vst3::char16> text;
  while (input.Left() >= 2 && text.size() < 127) {
    text.push_back(static_cast<vst3::char16>(input.U16()));
  }
  text.push_back(0);

  std::vector<vst3::ParamID> ids{Vexa::kPresetParamId, Vexa::kBypassParamId, extraId};
  const std::int32_t plugParams = ctrl->getParameterCount() - 2;
  for (std::int32_t i = 0; i < plugParams; ++i) {
    ids.push_back(static_cast<vst3::ParamID>(i));
  }
  for (const vst3::ParamID id : ids) {
    const bool plugParam = id < static_cast<vst3::ParamID>(plugParams);
    double v = -1.0;
    std::vector<vst3::char16> copy = text;  // the call may not write into the host's text
    if (ctrl->getParamValueByString(id, copy.data(), &v) == vst3::kResultOk) {
      VEXA_FUZZ_CHECK(copy == text);
      if (plugParam) {
        VEXA_FUZZ_CHECK(v >= 0.0 && v <= 1.0);
        VEXA_FUZZ_CHECK(ctrl->setParamNormalized(id, v) == vst3::kResultOk);
      } else if (id == Vexa::kBypassParamId) {
        VEXA_FUZZ_CHECK(v == 0.0 || v == 1.0);
      }
      CheckValueText(ctrl, id, v);
    }
    if (plugParam) {
      ctrl->setParamNormalized(id, raw);
      const double now = ctrl->getParamNormalized(id);
      VEXA_FUZZ_CHECK(now >= 0.0 && now <= 1.0);
      CheckValueText(ctrl, id, raw);
      ctrl->normalizedParamToPlain(id, raw);
      ctrl->plainParamToNormalized(id, raw);
    }
  }
  return 0;
}
