// Saved-state bytes into the component's setState, the controller's setState or its
// setComponentState, delivered whole or in short pieces; then a block of audio, then a
// getState -> setState round trip.
//
// Input: one byte choosing the call, one byte the piece size (0: whole), then the bytes.
// Properties: no crash or memory error; the block's output is finite; every parameter's
// normalised value lies in [0, 1]; both sides' getState give the same blob of the length
// the instance writes; loading that blob again (in pieces too) gives it back unchanged.

#include "bundle_instance.h"
#include "framework/host_types.h"
#include "fuzz_input.h"

#include <cstddef>
#include <cstdint>

namespace vst3 = Vexa::vst3;

namespace {

using Vexa::fuzz::BundleInstance;

// 0: component setState, 1: controller setState, 2: controller setComponentState.
vst3::tresult Load(BundleInstance& b, int call, const std::vector<std::uint8_t>& bytes, std::int32_t piece)
{
  auto stream = Vexa::hosting::make_ref<Vexa::hosting::MemoryStream>(bytes);
  stream->set_read_chunk(piece);
  switch (call) {
    case 0: return b.Component()->setState(stream.get());
    case 1: return b.Controller()->setState(stream.get());
    default: return b.Controller()->setComponentState(stream.get());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Vexa::fuzz::FuzzInput input(data, size);
  BundleInstance& b = BundleInstance::Get();
  b.Reset();

  const int call = input.Byte() % 3;
  const std::int32_t piece = input.Byte() % 16;
  const auto rest = input.Rest();
  Load(b, call, std::vector<std::uint8_t>(rest.begin(), rest.end()), piece);

  VEXA_FUZZ_CHECK(b.ProcessTone(256));
  const std::int32_t count = b.Controller()->getParameterCount();
  for (std::int32_t i = 0; i < count; ++i) {
    vst3::ParameterInfo info{};
    VEXA_FUZZ_CHECK(b.Controller()->getParameterInfo(i, &info) == vst3::kResultOk);
    const double v = b.Controller()->getParamNormalized(info.id);
    VEXA_FUZZ_CHECK(v >= 0.0 && v <= 1.0);
  }

  const std::vector<std::uint8_t> saved = b.State(false);
  VEXA_FUZZ_CHECK(saved.size() == b.InitialState().size());
  VEXA_FUZZ_CHECK(b.State(true) == saved);
  VEXA_FUZZ_CHECK(Load(b, call, saved, piece) == vst3::kResultOk);
  VEXA_FUZZ_CHECK(b.State(false) == saved);
  return 0;
}
