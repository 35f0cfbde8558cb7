/*
 * Implements what a plug-in receives from its host: attribute lists, messages, and the host
 * context that creates both. The setters go through put, which stores a typed value in one map;
 * the getters read that map under the same mutex and answer kResultFalse when the key is missing
 * or holds another type.
 */
#include "hosting/host_application.h"

#include "hosting/text.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/view.h"

#include <cstring>

namespace Vexa::hosting {

// Replaces whatever the key held, of any type: after setInt on a key that held a string, getString
// answers kResultFalse for it. The type of the argument selects the variant's alternative.
template <typename T>
vst3::tresult AttributeList::put(AttrID id, T&& value)
{
  if (id == nullptr) {
    return vst3::kInvalidArgument;
  }
  std::lock_guard lock(mutex);
  values[id] = Value(std::forward<T>(value));
  return vst3::kResultOk;
}

vst3::tresult AttributeList::setInt(AttrID id, vst3::int64 value) { return put(id, value); }
vst3::tresult AttributeList::setFloat(AttrID id, double value) { return put(id, value); }

vst3::tresult AttributeList::setString(AttrID id, const vst3::char16* string)
{
  if (string == nullptr) {
    return vst3::kInvalidArgument;
  }
  // Copies up to the terminating zero, so the caller's buffer need not outlive the call.
  return put(id, std::u16string(string));
}

vst3::tresult AttributeList::setBinary(AttrID id, const void* data, vst3::uint32 size)
{
  // Null with size 0 is accepted and stores an empty value.
  if (data == nullptr && size > 0) {
    return vst3::kInvalidArgument;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return put(id, std::vector<std::uint8_t>(bytes, bytes + size));
}

vst3::tresult AttributeList::getInt(AttrID id, vst3::int64* value)
{
  if (id == nullptr || value == nullptr) {
    return vst3::kInvalidArgument;
  }
  std::lock_guard lock(mutex);
  auto it = values.find(id);
  if (it == values.end() || !std::holds_alternative<vst3::int64>(it->second)) {
    return vst3::kResultFalse;
  }
  *value = std::get<vst3::int64>(it->second);
  return vst3::kResultOk;
}

vst3::tresult AttributeList::getFloat(AttrID id, double* value)
{
  if (id == nullptr || value == nullptr) {
    return vst3::kInvalidArgument;
  }
  std::lock_guard lock(mutex);
  auto it = values.find(id);
  if (it == values.end() || !std::holds_alternative<double>(it->second)) {
    return vst3::kResultFalse;
  }
  *value = std::get<double>(it->second);
  return vst3::kResultOk;
}

vst3::tresult AttributeList::getString(AttrID id, vst3::char16* string, vst3::uint32 sizeInBytes)
{
  // The size counts bytes, so 9 bytes give 4 whole units. At least one is needed for the
  // terminator.
  const std::size_t units = sizeInBytes / sizeof(vst3::char16);
  if (id == nullptr || string == nullptr || units == 0) {
    return vst3::kInvalidArgument;
  }
  std::lock_guard lock(mutex);
  auto it = values.find(id);
  if (it == values.end() || !std::holds_alternative<std::u16string>(it->second)) {
    return vst3::kResultFalse;
  }
  const auto& s = std::get<std::u16string>(it->second);
  // One unit is kept for the terminator: with 4 units, "abcdef" is cut to "abc". The cut text
  // still returns kResultOk, so the result does not tell the caller that it was shortened.
  const std::size_t n = s.size() < units - 1 ? s.size() : units - 1;
  std::memcpy(string, s.data(), n * sizeof(vst3::char16));
  string[n] = 0;
  return vst3::kResultOk;
}

vst3::tresult AttributeList::getBinary(AttrID id, const void** data, vst3::uint32* size)
{
  if (id == nullptr || data == nullptr || size == nullptr) {
    return vst3::kInvalidArgument;
  }
  std::lock_guard lock(mutex);
  auto it = values.find(id);
  if (it == values.end() || !std::holds_alternative<std::vector<std::uint8_t>>(it->second)) {
    return vst3::kResultFalse;
  }
  // The caller gets a pointer into the stored vector, not a copy. It holds only until this key is
  // set again or the list is destroyed, and the mutex covers the lookup, not the caller's later
  // reads.
  const auto& v = std::get<std::vector<std::uint8_t>>(it->second);
  *data = v.data();
  *size = static_cast<vst3::uint32>(v.size());
  return vst3::kResultOk;
}

// The list is made with the message, and each getAttributes call returns this same one.
HostMessage::HostMessage() : attributes(make_ref<AttributeList>()) {}

vst3::tresult HostApplication::getName(vst3::char16* name)
{
  if (name == nullptr) {
    return vst3::kInvalidArgument;
  }
  copy_utf16(name, 128, "vexa-host");
  return vst3::kResultOk;
}

vst3::tresult HostApplication::createInstance(const char* cid, const char* id, void** obj)
{
  if (obj == nullptr) {
    return vst3::kInvalidArgument;
  }
  *obj = nullptr;
  // cid names the class to make and id the interface wanted. The new object is cast to that
  // interface before it becomes a void*, since the plug-in will use the address as that interface.
  // When nothing matches, *obj stays null.
  if (vst3::uid_equal(cid, vst3::IMessage::iid) &&
      (vst3::uid_equal(id, vst3::IMessage::iid) || vst3::uid_equal(id, vst3::FUnknown::iid))) {
    *obj = static_cast<vst3::IMessage*>(new HostMessage);
    // Counts messages only; attribute lists made below are not included.
    ++messages;
    return vst3::kResultOk;
  }
  if (vst3::uid_equal(cid, vst3::IAttributeList::iid) &&
      (vst3::uid_equal(id, vst3::IAttributeList::iid) || vst3::uid_equal(id, vst3::FUnknown::iid))) {
    *obj = static_cast<vst3::IAttributeList*>(new AttributeList);
    return vst3::kResultOk;
  }
  return vst3::kNoInterface;
}

vst3::tresult HostApplication::isPlugInterfaceSupported(const char* id)
{
  // An interface that is missing from this list is reported as unsupported, so the list has to
  // follow what the host really calls.
  static const vst3::TUID* const used[] = {
      &vst3::IComponent::iid,       &vst3::IAudioProcessor::iid,
      &vst3::IEditController::iid,  &vst3::IEditController2::iid,
      &vst3::IConnectionPoint::iid, &vst3::IUnitInfo::iid,
      &vst3::IPlugView::iid,        &vst3::IProcessContextRequirements::iid,
  };
  for (const vst3::TUID* known : used) {
    if (vst3::uid_equal(id, *known)) {
      return vst3::kResultTrue;
    }
  }
  return vst3::kResultFalse;
}

}  // namespace Vexa::hosting
