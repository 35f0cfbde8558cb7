#pragma once
// Conversions at the VST3 boundary: HostResult to the ABI result code, the plain layer's
// host records into the ABI's records, and strings into the ABI's fixed-size,
// NUL-terminated arrays. The plain layer's copies of the ABI's numbers (host_types.h) are
// checked against vst3/ here, at compile time.

#include "framework/host_result.h"
#include "framework/host_types.h"
#include "vst3/base.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"

#include <cstddef>
#include <string_view>

namespace Vexa {

/// The ABI result code of a plain-layer result (kResultOk, kResultFalse, ...).
vst3::tresult ToResult(HostResult result) noexcept;

/// The plain records as the ABI lays them out: every field copied, the texts cut to the
/// ABI's arrays (String128: 127 units and the NUL), the bytes past them zero.
void ToAbi(const HostParamInfo& from, vst3::ParameterInfo& to) noexcept;
void ToAbi(const HostBusInfo& from, vst3::BusInfo& to) noexcept;
void ToAbi(const HostUnitInfo& from, vst3::UnitInfo& to) noexcept;
void ToAbi(const HostProgramListInfo& from, vst3::ProgramListInfo& to) noexcept;

/// Copies at most `capacity - 1` UTF-16 units of `text` into `dst` and terminates it.
/// Nothing happens for a null `dst` or a capacity of 0.
void CopyUtf16(vst3::char16* dst, std::size_t capacity, std::u16string_view text) noexcept;

/// Copies at most `capacity - 1` bytes of `text` into `dst` and terminates it; the rest of
/// the array is zeroed, so no stale bytes reach the host. Nothing happens for a null `dst`
/// or a capacity of 0.
void CopyAscii(char* dst, std::size_t capacity, std::string_view text) noexcept;

/// A host's NUL-terminated UTF-16 text, read up to its NUL but never beyond `maxUnits`
/// (a String128 that lacks its NUL is cut at 128 units). Empty for null.
std::u16string_view HostText(const vst3::char16* text, std::size_t maxUnits = 128) noexcept;

}  // namespace Vexa
