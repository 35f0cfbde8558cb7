/*
 * Converts strings between UTF-16 and UTF-8, moves them in and out of fixed-size arrays, and
 * spells result codes, interface ids and flag masks as text. The conversions go through whole code
 * points: to_utf8 joins surrogate pairs and passes each code point to append_utf8, while
 * copy_utf16 runs to_utf16 first and only then cuts to the capacity. Malformed text does not fail
 * but turns into U+FFFD. The four flag functions differ just in their name tables and share
 * join_flags. No function changes shared state, so calls may come in any order.
 */
#include "hosting/text.h"

#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/factory.h"
#include "vst3/stream.h"
#include "vst3/view.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace Vexa::hosting {

namespace {

// Expects a code point up to 0x10FFFF that is no surrogate; to_utf8 replaces lone surrogates
// before it calls this. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C
// give E2 82 AC.
void append_utf8(std::string& out, char32_t c)
{
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Names come out in table order, not bit order, and bits without a name are kept as one hex
// number. With the names A = 1 and B = 2, flags 0x13 give "A|B|0x10".
std::string join_flags(std::uint64_t flags, std::initializer_list<std::pair<std::uint64_t, const char*>> names)
{
  if (flags == 0) {
    return "0";
  }
  std::string s;
  for (const auto& [bit, name] : names) {
    // An entry of several bits matches only when all of them are set. An entry of value 0 would
    // match any mask, so it is skipped.
    if ((flags & bit) == bit && bit != 0) {
      if (!s.empty()) {
        s += '|';
      }
      s += name;
      // Clearing the named bits leaves the unknown ones for the hex tail, and keeps a later entry
      // from naming the same bits again.
      flags &= ~bit;
    }
  }
  if (flags != 0) {
    char rest[32];
    // The longest tail is a bar, "0x", 16 digits and the NUL, 20 bytes in all, so 32 are enough.
    std::snprintf(rest, sizeof rest, "%s0x%llX", s.empty() ? "" : "|", static_cast<unsigned long long>(flags));
    s += rest;
  }
  return s;
}

}  // namespace

std::string to_utf8(const vst3::char16* text, std::size_t max_units)
{
  if (text == nullptr) {
    return {};
  }
  std::size_t n = 0;
  // The limit is tested before the unit is read, so an array filled to its end without a NUL is
  // not read past max_units.
  while (n < max_units && text[n] != 0) {
    ++n;
  }
  return to_utf8(std::u16string_view(text, n));
}

std::string to_utf8(std::u16string_view text)
{
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits above the 0x10000 offset. D83D DE00 gives 0x10000 + (0x3D << 10)
      // + 0x200 = 0x1F600, and the extra ++i skips the half already used.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    append_utf8(out, c);
  }
  return out;
}

std::u16string to_utf16(std::string_view text)
{
  std::u16string out;
  // An upper bound: one to three bytes make at most one unit each, and four bytes make two, so the
  // string does not grow again.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    char32_t c = 0xFFFD;
    // These defaults serve a byte that starts no complete sequence: it becomes one U+FFFD and
    // decoding resumes at the very next byte. E2 82 41 thus gives two U+FFFD and then 'A', so a
    // broken sequence does not swallow the valid text after it.
    std::size_t len = 1;
    auto cont = [&](std::size_t k) {
      return i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    };
    auto bits = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]) & 0x3F); };
    if (b0 < 0x80) {
      c = b0;
    } else if ((b0 & 0xE0) == 0xC0 && cont(1)) {
      c = ((b0 & 0x1Fu) << 6) | bits(1);
      len = 2;
      // Rejects overlong forms. C0 80 decodes to 0, which needs one byte, so both bytes together
      // become one U+FFFD. The longer branches do the same below 0x800 and 0x10000, and also
      // refuse surrogates and values past 0x10FFFF.
      if (c < 0x80) {
        c = 0xFFFD;
      }
    } else if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
      c = ((b0 & 0x0Fu) << 12) | (bits(1) << 6) | bits(2);
      len = 3;
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
      }
    } else if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
      c = ((b0 & 0x07u) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
      len = 4;
      if (c < 0x10000 || c > 0x10FFFF) {
        c = 0xFFFD;
      }
    }
    i += len;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

void copy_utf16(vst3::char16* dst, std::size_t capacity, std::string_view text)
{
  // A capacity of 0 has to leave here, because capacity - 1 would wrap around to a huge count.
  if (dst == nullptr || capacity == 0) {
    return;
  }
  const std::u16string wide = to_utf16(text);
  std::size_t n = wide.size() < capacity - 1 ? wide.size() : capacity - 1;
  // Only a real cut (n < wide.size()) can split a pair. With capacity 3 and 'a' followed by a
  // pair, n starts at 2, unit 1 is a high half, and n drops to 1.
  if (n > 0 && n < wide.size() && wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) {
    --n;  // never cut a surrogate pair in half
  }
  std::memcpy(dst, wide.data(), n * sizeof(vst3::char16));
  dst[n] = 0;
}

void copy_ascii(char* dst, std::size_t capacity, std::string_view text)
{
  if (dst == nullptr || capacity == 0) {
    return;
  }
  // One byte is held back for the NUL: "abcdef" into 4 bytes becomes "abc" and the terminator.
  const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

// There is no null check here, unlike in to_utf8, so src must point to an array whenever capacity
// is above zero.
std::string from_fixed(const char* src, std::size_t capacity)
{
  std::size_t n = 0;
  while (n < capacity && src[n] != '\0') {
    ++n;
  }
  return std::string(src, n);
}

std::string result_name(vst3::tresult result)
{
  switch (result) {
    case vst3::kResultOk: return "kResultOk";
    case vst3::kResultFalse: return "kResultFalse";
    case vst3::kNoInterface: return "kNoInterface";
    case vst3::kInvalidArgument: return "kInvalidArgument";
    case vst3::kNotImplemented: return "kNotImplemented";
    case vst3::kInternalError: return "kInternalError";
    case vst3::kNotInitialized: return "kNotInitialized";
    case vst3::kOutOfMemory: return "kOutOfMemory";
    default: return "result " + std::to_string(result);
  }
}

// The std::string takes its copy up to the NUL before any temporary from uid_text goes away.
std::string id_text(const char* id) { return vst3::uid_text(id).data(); }

std::string interface_name(const char* id)
{
  struct Known
  {
    // The address of the id, not a copy; the bytes are read at each comparison.
    const vst3::TUID* iid;
    const char* name;
  };
  static const Known known[] = {
      {&vst3::FUnknown::iid, "FUnknown"},
      {&vst3::IPluginBase::iid, "IPluginBase"},
      {&vst3::IPluginFactory::iid, "IPluginFactory"},
      {&vst3::IPluginFactory2::iid, "IPluginFactory2"},
      {&vst3::IPluginFactory3::iid, "IPluginFactory3"},
      {&vst3::IComponent::iid, "IComponent"},
      {&vst3::IAudioProcessor::iid, "IAudioProcessor"},
      {&vst3::IProcessContextRequirements::iid, "IProcessContextRequirements"},
      {&vst3::IEditController::iid, "IEditController"},
      {&vst3::IEditController2::iid, "IEditController2"},
      {&vst3::IUnitInfo::iid, "IUnitInfo"},
      {&vst3::IConnectionPoint::iid, "IConnectionPoint"},
      {&vst3::IMessage::iid, "IMessage"},
      {&vst3::IAttributeList::iid, "IAttributeList"},
      {&vst3::IComponentHandler::iid, "IComponentHandler"},
      {&vst3::IComponentHandler2::iid, "IComponentHandler2"},
      {&vst3::IComponentHandler3::iid, "IComponentHandler3"},
      {&vst3::IContextMenu::iid, "IContextMenu"},
      {&vst3::IContextMenuTarget::iid, "IContextMenuTarget"},
      {&vst3::IHostApplication::iid, "IHostApplication"},
      {&vst3::IPlugInterfaceSupport::iid, "IPlugInterfaceSupport"},
      {&vst3::IPlugView::iid, "IPlugView"},
      {&vst3::IPlugFrame::iid, "IPlugFrame"},
      {&vst3::IPlugViewContentScaleSupport::iid, "IPlugViewContentScaleSupport"},
      {&vst3::IParameterFinder::iid, "IParameterFinder"},
      {&vst3::Linux::IRunLoop::iid, "Linux::IRunLoop"},
      {&vst3::Linux::IEventHandler::iid, "Linux::IEventHandler"},
      {&vst3::Linux::ITimerHandler::iid, "Linux::ITimerHandler"},
      {&vst3::IBStream::iid, "IBStream"},
      {&vst3::ISizeableStream::iid, "ISizeableStream"},
      {&vst3::IStreamAttributes::iid, "IStreamAttributes"},
      {&vst3::IParameterChanges::iid, "IParameterChanges"},
      {&vst3::IParamValueQueue::iid, "IParamValueQueue"},
      {&vst3::IEventList::iid, "IEventList"},
      {&vst3::IMidiMapping::iid, "IMidiMapping"},
  };
  // A linear search in which the first match wins. An interface that should appear by name in
  // traces needs a row above, otherwise its hex digits are returned.
  for (const auto& k : known) {
    if (vst3::uid_equal(id, *k.iid)) {
      return k.name;
    }
  }
  return id_text(id);
}

std::string factory_flags_text(vst3::int32 flags)
{
  using F = vst3::PFactoryInfo;
  // The cast to 32 unsigned bits comes before the widening to 64. A negative value would otherwise
  // be sign-extended, and the hex tail would show 32 extra one bits.
  return join_flags(static_cast<vst3::uint32>(flags), {{F::kClassesDiscardable, "kClassesDiscardable"},
                                                       {F::kLicenseCheck, "kLicenseCheck"},
                                                       {F::kComponentNonDiscardable, "kComponentNonDiscardable"},
                                                       {F::kUnicode, "kUnicode"}});
}

std::string class_flags_text(vst3::uint32 flags)
{
  return join_flags(flags,
                    {{vst3::kDistributable, "kDistributable"}, {vst3::kSimpleModeSupported, "kSimpleModeSupported"}});
}

std::string bus_flags_text(vst3::uint32 flags)
{
  return join_flags(flags, {{vst3::BusInfo::kDefaultActive, "kDefaultActive"},
                            {vst3::BusInfo::kIsControlVoltage, "kIsControlVoltage"}});
}

std::string parameter_flags_text(vst3::int32 flags)
{
  using P = vst3::ParameterInfo;
  // Same cast as in factory_flags_text, for the same reason: bit 31 stays a single bit.
  return join_flags(static_cast<vst3::uint32>(flags), {{P::kCanAutomate, "kCanAutomate"},
                                                       {P::kIsReadOnly, "kIsReadOnly"},
                                                       {P::kIsWrapAround, "kIsWrapAround"},
                                                       {P::kIsList, "kIsList"},
                                                       {P::kIsHidden, "kIsHidden"},
                                                       {P::kIsProgramChange, "kIsProgramChange"},
                                                       {P::kIsBypass, "kIsBypass"}});
}

}  // namespace Vexa::hosting
