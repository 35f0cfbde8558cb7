#pragma once
// Plain records of what the host is told about parameters, buses, units and program
// lists, and the numeric constants they carry. The numbers are the host protocol's own;
// the VST3 adapters check each against its ABI original at compile time and convert the
// records with ToAbi (framework/vst3/vst3_convert.h). Strings are UTF-16.

#include <cstdint>
#include <string>

namespace Vexa {

// Identifiers of the two host parameters that are not plug-in parameters.
inline constexpr std::uint32_t kPresetParamId = 0x70727374;  // "prst"
inline constexpr std::uint32_t kBypassParamId = 0x62706173;  // "bpas"

// Parameter flags.
inline constexpr std::int32_t kParamCanAutomate = 0x1;
inline constexpr std::int32_t kParamIsList = 0x8;
inline constexpr std::int32_t kParamIsProgramChange = 0x8000;
inline constexpr std::int32_t kParamIsBypass = 0x10000;

// Media types, bus directions, bus types and bus flags.
inline constexpr std::int32_t kMediaAudio = 0;
inline constexpr std::int32_t kMediaEvent = 1;
inline constexpr std::int32_t kDirectionInput = 0;
inline constexpr std::int32_t kDirectionOutput = 1;
inline constexpr std::int32_t kBusMain = 0;
inline constexpr std::int32_t kBusAux = 1;  // a side-chain input
inline constexpr std::uint32_t kBusDefaultActive = 0x1;

// Speaker arrangements: a bit per speaker; the channel count is the number of set bits.
inline constexpr std::uint64_t kSpeakerArrMono = 0x80000;
inline constexpr std::uint64_t kSpeakerArrStereo = 0x3;

// Symbolic sample sizes of the processing set-up.
inline constexpr std::int32_t kSampleSize32 = 0;
inline constexpr std::int32_t kSampleSize64 = 1;

// Units and program lists.
inline constexpr std::int32_t kRootUnitId = 0;
inline constexpr std::int32_t kNoParentUnitId = -1;
inline constexpr std::int32_t kNoProgramListId = -1;

struct HostParamInfo
{
  std::uint32_t id = 0;
  std::u16string title;
  std::u16string shortTitle;  // always empty
  std::u16string units;
  std::int32_t stepCount = 0;  // 0 continuous, n for n + 1 states
  double defaultNormalizedValue = 0.0;
  std::int32_t unitId = kRootUnitId;
  std::int32_t flags = 0;
};

struct HostBusInfo
{
  std::int32_t mediaType = kMediaAudio;
  std::int32_t direction = kDirectionInput;
  std::int32_t channelCount = 0;
  std::u16string name;
  std::int32_t busType = kBusMain;
  std::uint32_t flags = 0;
};

struct HostUnitInfo
{
  std::int32_t id = kRootUnitId;
  std::int32_t parentUnitId = kNoParentUnitId;
  std::u16string name;
  std::int32_t programListId = kNoProgramListId;
};

struct HostProgramListInfo
{
  std::int32_t id = 0;
  std::u16string name;
  std::int32_t programCount = 0;
};

}  // namespace Vexa
