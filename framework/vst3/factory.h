#pragma once
// The module's class factory (plug-in factory interfaces 1 to 3) for the classes the
// plug-in lists (ModuleClasses).
//
// Lifetime: one factory at a time per module. Acquire (GetPluginFactory's work) creates it
// on first use with a reference count of 1 and afterwards hands out the same factory with
// a reference added; when the last reference is released it is destroyed, and the next
// Acquire makes a new one. [any thread]

#include "framework/vst3/class_info.h"
#include "framework/vst3/module_object.h"
#include "vst3/factory.h"

#include <span>
#include <vector>

namespace Vexa {

class PluginFactory final : public ModuleObject<vst3::IPluginFactory3>
{
public:
  /// The live factory with one more reference, or a new one (count 1) for `classes`,
  /// which must outlive the module's use. Throws std::bad_alloc when it cannot be made.
  static vst3::IPluginFactory3* Acquire(std::span<const ModuleClass> classes);

  PluginFactory(const PluginFactory&) = delete;
  PluginFactory& operator=(const PluginFactory&) = delete;

  // FUnknown (ModuleObject): FUnknown and IPluginFactory 1, 2, 3.

  vst3::tresult ABI_CALL getFactoryInfo(vst3::PFactoryInfo* info) override;
  /// The number of classes listed.
  vst3::int32 ABI_CALL countClasses() override;
  /// kInvalidArgument for an index outside the classes (and for a null record).
  vst3::tresult ABI_CALL getClassInfo(vst3::int32 index, vst3::PClassInfo* info) override;
  vst3::tresult ABI_CALL getClassInfo2(vst3::int32 index, vst3::PClassInfo2* info) override;
  vst3::tresult ABI_CALL getClassInfoUnicode(vst3::int32 index, vst3::PClassInfoW* info) override;
  /// For one of our class ids: a new instance, constructed under a process-wide lock, queried for
  /// `id`; kNoInterface (and the instance released) when it lacks `id`. kNoInterface for
  /// any other class id; kInvalidArgument for a null `obj`. `*obj` is null on failure.
  vst3::tresult ABI_CALL createInstance(const char* cid, const char* id, void** obj) override;
  /// kNotImplemented; the context is not kept.
  vst3::tresult ABI_CALL setHostContext(vst3::FUnknown* context) override;

private:
  explicit PluginFactory(std::span<const ModuleClass> classes);
  ~PluginFactory() override = default;  // through release only

  /// IPluginFactory and IPluginFactory2, the bases of the factory's interface.
  void* ExtraInterface(const char* id) noexcept override;
  /// The count drops under the factory lock, so Acquire never hands out a factory whose
  /// count has reached 0.
  vst3::uint32 ReleaseOne() override;

  /// The records of class `index`, or null outside the list.
  const ClassRecords* Records(vst3::int32 index) const;

  const std::span<const ModuleClass> classes;
  const vst3::PFactoryInfo factoryInfo;
  const std::vector<ClassRecords> records;  // one per class, in list order
};

}  // namespace Vexa
