/*
 * Gives the host one shared factory and creates plug-in instances from it. Acquire makes the
 * factory or adds a reference to the live one, and ReleaseOne clears the global pointer before
 * deleting, under the same mutex, so a dying factory is never handed out. The class records are
 * built once, in the order of the class list, so one index fits both when createInstance turns a
 * class id into an object.
 */
#include "framework/vst3/factory.h"

#include "framework/vst3/abi_guard.h"
#include "framework/vst3/instance.h"

#include <memory>
#include <mutex>

namespace Vexa {
namespace {

// Guards the one live factory of the module; taken by Acquire and by the last release.
std::mutex& FactoryMutex()
{
  // A local static is built on first use, and the language makes that thread-safe, so the mutex is
  // ready even for a very early call.
  static std::mutex mutex;
  return mutex;
}

PluginFactory* liveFactory = nullptr;  // guarded by FactoryMutex()

// Serialises the construction of plug-in objects across the whole process.
std::mutex& CreationMutex()
{
  static std::mutex mutex;
  return mutex;
}

std::vector<ClassRecords> MakeAllRecords(std::span<const ModuleClass> classes)
{
  std::vector<ClassRecords> records;
  records.reserve(classes.size());
  for (const ModuleClass& c : classes) {
    records.push_back(MakeClassRecords(c));
  }
  return records;
}

}  // namespace

PluginFactory::PluginFactory(std::span<const ModuleClass> list)
  : classes(list),
    factoryInfo(MakeFactoryInfo(list)),
    records(MakeAllRecords(list))
{}

vst3::IPluginFactory3* PluginFactory::Acquire(std::span<const ModuleClass> classes)
{
  std::lock_guard<std::mutex> guard(FactoryMutex());
  if (liveFactory != nullptr) {
    liveFactory->addRef();
  } else {
    // Only the call that creates the factory uses its class list; while a factory is live, the
    // argument of later calls is ignored.
    liveFactory = new PluginFactory(classes);
  }
  return liveFactory;
}

const ClassRecords* PluginFactory::Records(vst3::int32 index) const
{
  // With two records, 0 and 1 give a pointer while -1 and 2 give null, which the callers turn into
  // kInvalidArgument.
  return index >= 0 && static_cast<std::size_t>(index) < records.size() ? &records[static_cast<std::size_t>(index)]
                                                                        : nullptr;
}

void* PluginFactory::ExtraInterface(const char* id) noexcept
{
  // IPluginFactory3 extends both older interfaces, so the same pointer answers for their ids.
  if (vst3::uid_equal(id, vst3::IPluginFactory::iid) || vst3::uid_equal(id, vst3::IPluginFactory2::iid)) {
    return static_cast<vst3::IPluginFactory3*>(this);
  }
  return nullptr;
}

vst3::uint32 PluginFactory::ReleaseOne()
{
  // The count must drop under the lock Acquire takes; otherwise Acquire could add a reference to a
  // factory whose count had just reached 0.
  std::unique_lock<std::mutex> guard(FactoryMutex());
  const vst3::uint32 left = DropOne();
  if (left == 0) {
    if (liveFactory == this) {
      liveFactory = nullptr;
    }
    // Unlocked first so that the destructor doesn't run with the mutex held. The count returned
    // below is a local, so nothing of the deleted object is read.
    guard.unlock();
    delete this;
  }
  return left;
}

vst3::tresult PluginFactory::getFactoryInfo(vst3::PFactoryInfo* info)
{
  if (info == nullptr) {
    return vst3::kInvalidArgument;
  }
  *info = factoryInfo;
  return vst3::kResultOk;
}

vst3::int32 PluginFactory::countClasses() { return static_cast<vst3::int32>(records.size()); }

vst3::tresult PluginFactory::getClassInfo(vst3::int32 index, vst3::PClassInfo* info)
{
  const ClassRecords* r = Records(index);
  if (r == nullptr || info == nullptr) {
    return vst3::kInvalidArgument;
  }
  *info = r->info;
  return vst3::kResultOk;
}

vst3::tresult PluginFactory::getClassInfo2(vst3::int32 index, vst3::PClassInfo2* info)
{
  const ClassRecords* r = Records(index);
  if (r == nullptr || info == nullptr) {
    return vst3::kInvalidArgument;
  }
  *info = r->info2;
  return vst3::kResultOk;
}

vst3::tresult PluginFactory::getClassInfoUnicode(vst3::int32 index, vst3::PClassInfoW* info)
{
  const ClassRecords* r = Records(index);
  if (r == nullptr || info == nullptr) {
    return vst3::kInvalidArgument;
  }
  *info = r->infoW;
  return vst3::kResultOk;
}

vst3::tresult PluginFactory::createInstance(const char* cid, const char* id, void** obj)
{
  if (obj == nullptr) {
    return vst3::kInvalidArgument;
  }
  *obj = nullptr;
  std::size_t index = 0;
  // The first record with a matching id wins; running past the end means the class is unknown,
  // which is answered with kNoInterface.
  while (index < records.size() && !vst3::uid_equal(cid, records[index].info.cid)) {
    ++index;
  }
  if (index == records.size()) {
    return vst3::kNoInterface;
  }
  const ModuleClass& cls = classes[index];
  return Guarded([&] {
    PluginInstance* instance = nullptr;
    {
      // Covers both create() and the instance's constructor, but not the query below. If either
      // throws, the lock is dropped on the way out, Guarded answers kResultFalse and the caller's
      // pointer stays null.
      std::lock_guard<std::mutex> guard(CreationMutex());
      instance = new PluginInstance(cls.create());
    }
    // The creation reference goes either way: on success the caller holds the one the
    // query added.
    const vst3::tresult result = instance->queryInterface(id, obj);
    // After a failed query this gives up the creation reference with no other added for the
    // caller, so the unused instance isn't kept.
    instance->release();
    return result == vst3::kResultOk ? vst3::kResultOk : vst3::kNoInterface;
  });
}

// The context is neither stored nor given a reference.
vst3::tresult PluginFactory::setHostContext(vst3::FUnknown* /*context*/) { return vst3::kNotImplemented; }

}  // namespace Vexa
