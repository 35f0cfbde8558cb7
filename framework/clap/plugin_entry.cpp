// clap_entry, the module's one exported symbol: init / deinit (counted, so repeated and
// nested pairs are fine), and the plug-in and preset-discovery factories.

#include "clap/plugin.h"
#include "clap/preset_discovery.h"
#include "framework/clap/plugin_descriptors.h"
#include "framework/clap/plugin_instance.h"
#include "framework/clap/preset_provider.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace Vexa {
namespace {

using namespace clap;

std::mutex initMutex;
int initCount = 0;  // guarded by initMutex

bool CLAP_ABI EntryInit(const char* /*path*/)
{
  std::lock_guard<std::mutex> lock(initMutex);
  ++initCount;  // nothing to set up: the descriptors are made on first use and kept
  return true;
}

void CLAP_ABI EntryDeinit()
{
  std::lock_guard<std::mutex> lock(initMutex);
  if (initCount > 0) {
    --initCount;
  }
}

std::uint32_t CLAP_ABI FactoryCount(const clap_plugin_factory*)
{
  try {
    return static_cast<std::uint32_t>(ClapClasses().size());
  } catch (...) {
    return 0;
  }
}

const clap_plugin_descriptor* CLAP_ABI FactoryDescriptor(const clap_plugin_factory*, std::uint32_t index)
{
  try {
    const std::span<const ClapClass> classes = ClapClasses();
    return index < classes.size() ? &classes[index].descriptor : nullptr;
  } catch (...) {
    return nullptr;
  }
}

// Serialises the construction of plug-in objects across the whole process.
std::mutex creationMutex;

const clap_plugin* CLAP_ABI FactoryCreate(const clap_plugin_factory*, const clap_host* host, const char* id)
{
  try {
    const ClapClass* cls = FindClapClass(id);
    if (cls == nullptr || host == nullptr || !clap_version_is_compatible(host->clap_version)) {
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(creationMutex);
    return (new ClapPluginInstance(*cls, host))->Abi();  // freed by plugin.destroy
  } catch (...) {
    return nullptr;
  }
}

constexpr clap_plugin_factory kPluginFactory{&FactoryCount, &FactoryDescriptor, &FactoryCreate};

const void* CLAP_ABI EntryGetFactory(const char* id)
{
  if (id == nullptr) {
    return nullptr;
  }
  if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0) {
    return &kPluginFactory;
  }
  if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
      std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0) {
    return ClapPresetDiscoveryFactory();
  }
  return nullptr;
}

}  // namespace
}  // namespace Vexa

#if VEXA_CLAP_WINDOWS
#define VEXA_CLAP_EXPORT __declspec(dllexport)
#else
#define VEXA_CLAP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VEXA_CLAP_EXPORT const Vexa::clap::clap_plugin_entry clap_entry = {
    Vexa::clap::CLAP_VERSION, &Vexa::EntryInit, &Vexa::EntryDeinit, &Vexa::EntryGetFactory};
