#pragma once

// The host context handed to factories and plug-ins: our IHostApplication, and the
// message and attribute list objects it creates for plug-ins.

#include "hosting/ref_counted.h"
#include "vst3/edit_controller.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace Vexa::hosting {

/// Typed attributes by ASCII key. Thread-safe (a plug-in may fill a message on one
/// thread and read it on another).
class AttributeList final : public RefCounted<vst3::IAttributeList>
{
public:
  vst3::tresult ABI_CALL setInt(AttrID id, vst3::int64 value) override;
  vst3::tresult ABI_CALL getInt(AttrID id, vst3::int64* value) override;
  vst3::tresult ABI_CALL setFloat(AttrID id, double value) override;
  vst3::tresult ABI_CALL getFloat(AttrID id, double* value) override;
  vst3::tresult ABI_CALL setString(AttrID id, const vst3::char16* string) override;
  /// Copies as much as fits in `sizeInBytes` (whole UTF-16 units, NUL-terminated).
  vst3::tresult ABI_CALL getString(AttrID id, vst3::char16* string, vst3::uint32 sizeInBytes) override;
  vst3::tresult ABI_CALL setBinary(AttrID id, const void* data, vst3::uint32 size) override;
  vst3::tresult ABI_CALL getBinary(AttrID id, const void** data, vst3::uint32* size) override;

private:
  using Value = std::variant<vst3::int64, double, std::u16string, std::vector<std::uint8_t>>;
  template <typename T>
  vst3::tresult put(AttrID id, T&& value);

  std::mutex mutex;
  std::map<std::string, Value> values;
};

/// A message: an ASCII id and an attribute list.
class HostMessage final : public RefCounted<vst3::IMessage>
{
public:
  HostMessage();

  vst3::FIDString ABI_CALL getMessageID() override { return id.c_str(); }
  void ABI_CALL setMessageID(vst3::FIDString new_id) override { id = new_id ? new_id : ""; }
  vst3::IAttributeList* ABI_CALL getAttributes() override { return attributes.get(); }

private:
  std::string id;
  Ptr<AttributeList> attributes;
};

/// Our host context. getName gives "vexa-host"; createInstance makes IMessage (asked as
/// IMessage or FUnknown) and IAttributeList objects; every other class is kNoInterface.
/// Also answers IPlugInterfaceSupport for the interfaces this host calls.
class HostApplication final : public RefCounted<vst3::IHostApplication, vst3::IPlugInterfaceSupport>
{
public:
  vst3::tresult ABI_CALL getName(vst3::char16* name) override;
  vst3::tresult ABI_CALL createInstance(const char* cid, const char* id, void** obj) override;
  vst3::tresult ABI_CALL isPlugInterfaceSupported(const char* id) override;

  /// Messages made so far (plug-ins talking to their other half go through here).
  int messages_created() const noexcept { return messages.load(); }

private:
  std::atomic<int> messages{0};
};

}  // namespace Vexa::hosting
