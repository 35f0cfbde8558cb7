#include "framework/vst3/vst3_convert.h"

#include <cstring>

namespace Vexa {

vst3::tresult ToResult(HostResult result) noexcept
{
  switch (result) {
    case HostResult::Ok: return vst3::kResultOk;
    case HostResult::False: return vst3::kResultFalse;
    case HostResult::NotImplemented: return vst3::kNotImplemented;
    case HostResult::NoInterface: return vst3::kNoInterface;
    case HostResult::InvalidArgument: return vst3::kInvalidArgument;
  }
  return vst3::kInternalError;
}

void CopyUtf16(vst3::char16* dst, std::size_t capacity, std::u16string_view text) noexcept
{
  if (dst == nullptr || capacity == 0) {
    return;
  }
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
  std::memset(dst, 0, capacity);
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
  while (n < maxUnits && text[n] != 0) {
    ++n;
  }
  return {text, n};
}

}  // namespace Vexa
