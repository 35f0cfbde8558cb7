/*
 * Translates between the plain layer and the VST3 ABI: results become result codes, records become
 * the ABI's structs, and strings go into fixed arrays or are read back from the host. The
 * compile-time checks let flags, ids and types be copied as bare numbers with no mapping. Each
 * record conversion clears its target, then fills it, sending texts through CopyUtf16. The
 * functions share no state, so they can be called in any order.
 */
#include "framework/vst3/vst3_convert.h"

#include "vst3/audio_processor.h"

#include <cstring>

namespace Vexa {

// The plain layer names no ABI type, so it keeps its own copies of the ABI's numbers;
// these tie every copy to its original.
static_assert(kParamCanAutomate == vst3::ParameterInfo::kCanAutomate);
static_assert(kParamIsList == vst3::ParameterInfo::kIsList);
static_assert(kParamIsProgramChange == vst3::ParameterInfo::kIsProgramChange);
static_assert(kParamIsBypass == vst3::ParameterInfo::kIsBypass);
// getBusCount and getBusInfo hand the host's media type and direction to the plug-in untranslated,
// which holds only while these match.
static_assert(kMediaAudio == vst3::kAudio);
static_assert(kMediaEvent == vst3::kEvent);
static_assert(kDirectionInput == vst3::kInput);
static_assert(kDirectionOutput == vst3::kOutput);
static_assert(kBusMain == vst3::kMain);
static_assert(kBusAux == vst3::kAux);
static_assert(kBusDefaultActive == vst3::BusInfo::kDefaultActive);
static_assert(kSpeakerArrMono == vst3::SpeakerArr::kMono);
static_assert(kSpeakerArrStereo == vst3::SpeakerArr::kStereo);
static_assert(kSampleSize32 == vst3::kSample32);
static_assert(kSampleSize64 == vst3::kSample64);
static_assert(kRootUnitId == vst3::kRootUnitId);
static_assert(kNoParentUnitId == vst3::kNoParentUnitId);
static_assert(kNoProgramListId == vst3::kNoProgramListId);

vst3::tresult ToResult(HostResult result) noexcept
{
  switch (result) {
    case HostResult::Ok: return vst3::kResultOk;
    case HostResult::False: return vst3::kResultFalse;
    case HostResult::NotImplemented: return vst3::kNotImplemented;
    case HostResult::NoInterface: return vst3::kNoInterface;
    case HostResult::InvalidArgument: return vst3::kInvalidArgument;
  }
  // Reached only by a value outside the enumerators; with no default label, compilers can warn
  // when a new one lacks a case.
  return vst3::kInternalError;
}

void ToAbi(const HostParamInfo& from, vst3::ParameterInfo& to) noexcept
{
  // Must come before the fields: CopyUtf16 writes nothing past the NUL, so this is what clears the
  // array tails and any padding.
  std::memset(&to, 0, sizeof to);
  to.id = from.id;
  CopyUtf16(to.title, std::size(to.title), from.title);
  CopyUtf16(to.shortTitle, std::size(to.shortTitle), from.shortTitle);
  CopyUtf16(to.units, std::size(to.units), from.units);
  to.stepCount = from.stepCount;
  to.defaultNormalizedValue = from.defaultNormalizedValue;
  to.unitId = from.unitId;
  to.flags = from.flags;
}

void ToAbi(const HostBusInfo& from, vst3::BusInfo& to) noexcept
{
  std::memset(&to, 0, sizeof to);
  to.mediaType = from.mediaType;
  to.direction = from.direction;
  to.channelCount = from.channelCount;
  CopyUtf16(to.name, std::size(to.name), from.name);
  to.busType = from.busType;
  to.flags = from.flags;
}

void ToAbi(const HostUnitInfo& from, vst3::UnitInfo& to) noexcept
{
  std::memset(&to, 0, sizeof to);
  to.id = from.id;
  // Copied without a special case for a root unit, since kNoParentUnitId is the same number on
  // both sides.
  to.parentUnitId = from.parentUnitId;
  CopyUtf16(to.name, std::size(to.name), from.name);
  to.programListId = from.programListId;
}

void ToAbi(const HostProgramListInfo& from, vst3::ProgramListInfo& to) noexcept
{
  std::memset(&to, 0, sizeof to);
  to.id = from.id;
  CopyUtf16(to.name, std::size(to.name), from.name);
  to.programCount = from.programCount;
}

void CopyUtf16(vst3::char16* dst, std::size_t capacity, std::u16string_view text) noexcept
{
  if (dst == nullptr || capacity == 0) {
    return;
  }
  // The zero check above keeps `capacity - 1` from wrapping. With capacity 128, a 200-unit text
  // gives n = 127 and the NUL lands in dst[127]; a 5-unit text ends at dst[5].
  const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  for (std::size_t i = 0; i < n; ++i) {
    dst[i] = text[i];
  }
  dst[n] = 0;
}

void CopyAscii(char* dst, std::size_t capacity, std::string_view text) noexcept
{
  if (dst == nullptr || capacity == 0) {
    return;
  }
  const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  // This also terminates the string: n is at most `capacity - 1`, so the last byte stays 0.
  std::memset(dst, 0, capacity);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (n > 0) {
    std::memcpy(dst, text.data(), n);
  }
}

std::u16string_view HostText(const vst3::char16* text, std::size_t maxUnits) noexcept
{
  if (text == nullptr) {
    return {};
  }
  std::size_t n = 0;
  // The bound is tested first, so text[maxUnits] is never read.
  while (n < maxUnits && text[n] != 0) {
    ++n;
  }
  // The view points into the host's memory and is valid only as long as that text is.
  return {text, n};
}

}  // namespace Vexa
