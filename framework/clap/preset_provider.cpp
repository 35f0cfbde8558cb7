/*
 * Answers a CLAP host's preset scan through plain function tables. The host reads the one
 * descriptor, has FactoryCreate build a provider by its id, calls init, which declares the plug-in
 * itself as the preset location, and then asks for that location's metadata. A metadata call
 * constructs a temporary plug-in object for each class it reaches and reports its filled preset
 * slots. The try blocks turn exceptions into false or null, because none may cross the C
 * interface.
 */
#include "framework/clap/preset_provider.h"

#include "framework/clap/plugin_descriptors.h"

#include <cstring>
#include <memory>
#include <string>

namespace Vexa {
namespace {

using namespace clap;

constexpr char kProviderId[] = "example.quorlane.factory-presets";

const clap_preset_discovery_provider_descriptor& ProviderDescriptor()
{
  // Built at the first call, so the class list is not needed during static initialisation. The
  // manufacturer comes from the first class, or is empty without classes; its text is pointed to,
  // not copied, and must stay alive.
  static const clap_preset_discovery_provider_descriptor descriptor{
      CLAP_VERSION, kProviderId, "Factory presets",
      ClapClasses().empty() ? "" : ClapClasses().front().moduleClass->config->manufacturer};
  return descriptor;
}

struct Provider
{
  clap_preset_discovery_provider abi{};
  const clap_preset_discovery_indexer* indexer = nullptr;
};

Provider* Self(const clap_preset_discovery_provider* p) { return static_cast<Provider*>(p->provider_data); }

bool CLAP_ABI ProviderInit(const clap_preset_discovery_provider* p)
{
  try {
    const clap_preset_discovery_indexer* indexer = Self(p)->indexer;
    const clap_preset_discovery_location location{CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Factory presets",
                                                  CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
    return indexer->declare_location != nullptr && indexer->declare_location(indexer, &location);
  } catch (...) {
    return false;
  }
}

void CLAP_ABI ProviderDestroy(const clap_preset_discovery_provider* p) { delete Self(p); }

bool CLAP_ABI ProviderGetMetadata(const clap_preset_discovery_provider* /*p*/, std::uint32_t kind, const char* location,
                                  const clap_preset_discovery_metadata_receiver* receiver)
{
  try {
    // A plug-in location has no path, so a non-null location cannot be the one declared in
    // ProviderInit.
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr || receiver == nullptr) {
      return false;
    }
    for (const ClapClass& c : ClapClasses()) {
      // The names live in the plug-in object, which makes its presets when constructed.
      const std::unique_ptr<IPlugVST3> plug = c.moduleClass->create();
      // At most slots 0 to 9 are looked at. The key is the slot index, not a running count: with
      // slots 0 and 2 filled, the keys are "0" and "2".
      for (std::int32_t i = 0; i < plug->NPresets() && i < 10; ++i) {
        const PresetSlot* slot = plug->GetPresetSlot(i);
        if (slot == nullptr || !slot->filled) {
          continue;
        }
        const std::string key = std::to_string(i);
        // A false answer means the receiver wants no more presets. It ends the scan for the
        // remaining classes too, and still counts as success.
        if (!receiver->begin_preset(receiver, slot->name, key.c_str())) {
          return true;
        }
        const clap_universal_plugin_id id{"clap", c.descriptor.id};
        // The id and the flags attach to the preset begun last, so both calls must follow
        // begin_preset.
        receiver->add_plugin_id(receiver, &id);
        receiver->set_flags(receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

const void* CLAP_ABI ProviderGetExtension(const clap_preset_discovery_provider*, const char*) { return nullptr; }

std::uint32_t CLAP_ABI FactoryCount(const clap_preset_discovery_factory*) { return 1; }

const clap_preset_discovery_provider_descriptor* CLAP_ABI FactoryDescriptor(const clap_preset_discovery_factory*,
                                                                            std::uint32_t index)
{
  try {
    return index == 0 ? &ProviderDescriptor() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

const clap_preset_discovery_provider* CLAP_ABI FactoryCreate(const clap_preset_discovery_factory*,
                                                             const clap_preset_discovery_indexer* indexer,
                                                             const char* id)
{
  try {
    if (indexer == nullptr || id == nullptr || std::strcmp(id, kProviderId) != 0) {
      return nullptr;
    }
    auto provider = std::make_unique<Provider>();
    provider->indexer = indexer;
    provider->abi = {&ProviderDescriptor(), provider.get(),       &ProviderInit,
                     &ProviderDestroy,      &ProviderGetMetadata, &ProviderGetExtension};
    // Ownership passes to the host here, after the last step that can throw; until then the
    // unique_ptr frees the provider. ProviderDestroy deletes it later through provider_data.
    return &provider.release()->abi;
  } catch (...) {
    return nullptr;
  }
}

constexpr clap_preset_discovery_factory kFactory{&FactoryCount, &FactoryDescriptor, &FactoryCreate};

}  // namespace

const clap_preset_discovery_factory* ClapPresetDiscoveryFactory() { return &kFactory; }

}  // namespace Vexa
