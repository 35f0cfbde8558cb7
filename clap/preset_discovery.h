/*
 * Defines the C tables of data and function pointers that cross the boundary between host and
 * plug-in, so field order and size are a binary contract, which the static_asserts check for
 * 8-byte pointers. A host passes its indexer to the factory's create and gets a provider, which
 * declares file types, locations and soundpacks to that indexer. The provider's get_metadata then
 * describes the presets of one location to a receiver. The location kind, location and load key
 * gathered on the way are the arguments that from_location takes to load a preset, and the host's
 * loaded and on_error callbacks carry them back.
 */
#pragma once

// The preset-discovery factory, its provider and the host's indexer and metadata receiver,
// and the plug-in extension "clap.preset-load/2" that loads what was discovered.

#include "clap/base.h"
#include "clap/plugin.h"

#include <cstddef>
#include <cstdint>

namespace Vexa::clap {

// Ids are matched by their text, and the draft spelling differs from the final one, so code that
// wants to serve both kinds of peer has to compare with both constants.
inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] = "clap.preset-discovery-factory/draft-2";
inline constexpr char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
inline constexpr char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

// The kind tells how to read the location string that travels with it. The underlying type is
// fixed because the value is passed as a 32-bit argument and stored in a struct of fixed layout.
enum : std::uint32_t {
  CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
  CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1,
};
// Each value is a separate bit, so they combine with |: factory content that is also a favorite is
// 1 | 8 = 9.
enum : std::uint32_t {
  CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1,
  CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 2,
  CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 4,
  CLAP_PRESET_DISCOVERY_IS_FAVORITE = 8,
};

struct clap_universal_plugin_id
{
  const char* abi;  // "clap"
  const char* id;
};
static_assert(sizeof(clap_universal_plugin_id) == 16);

struct clap_preset_discovery_metadata_receiver
{
  // The callbacks get only the receiver pointer, so this field is how an implementation finds its
  // own object again.
  void* receiver_data;
  void(CLAP_ABI* on_error)(const clap_preset_discovery_metadata_receiver* r, std::int32_t os_error, const char* msg);
  // The setters below name no preset, so what they report belongs to the preset begun last. A file
  // holding several presets begins each one in turn, with load_key telling them apart.
  bool(CLAP_ABI* begin_preset)(const clap_preset_discovery_metadata_receiver* r, const char* name,
                               const char* load_key);
  void(CLAP_ABI* add_plugin_id)(const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id);
  void(CLAP_ABI* set_soundpack_id)(const clap_preset_discovery_metadata_receiver* r, const char* id);
  void(CLAP_ABI* set_flags)(const clap_preset_discovery_metadata_receiver* r, std::uint32_t flags);
  void(CLAP_ABI* add_creator)(const clap_preset_discovery_metadata_receiver* r, const char* creator);
  void(CLAP_ABI* set_description)(const clap_preset_discovery_metadata_receiver* r, const char* description);
  void(CLAP_ABI* set_timestamps)(const clap_preset_discovery_metadata_receiver* r, std::uint64_t creation,
                                 std::uint64_t modification);
  void(CLAP_ABI* add_feature)(const clap_preset_discovery_metadata_receiver* r, const char* feature);
  void(CLAP_ABI* add_extra_info)(const clap_preset_discovery_metadata_receiver* r, const char* key, const char* value);
};
// Eleven 8-byte slots make 88 bytes: begin_preset is slot 2, at 16, and add_extra_info slot 10, at
// 80. Swapping two callbacks of the same type would still pass these checks.
static_assert(sizeof(clap_preset_discovery_metadata_receiver) == 88 &&
              offsetof(clap_preset_discovery_metadata_receiver, begin_preset) == 16 &&
              offsetof(clap_preset_discovery_metadata_receiver, add_extra_info) == 80);

struct clap_preset_discovery_filetype
{
  const char* name;
  const char* description;
  const char* file_extension;
};
static_assert(sizeof(clap_preset_discovery_filetype) == 24);

struct clap_preset_discovery_location
{
  std::uint32_t flags;
  const char* name;
  std::uint32_t kind;
  const char* location;  // null for kind PLUGIN
};
// Each 32-bit field is followed by 4 bytes of padding that align the next pointer, which gives the
// offsets 0, 8, 16 and 24.
static_assert(sizeof(clap_preset_discovery_location) == 32 && offsetof(clap_preset_discovery_location, name) == 8 &&
              offsetof(clap_preset_discovery_location, kind) == 16 &&
              offsetof(clap_preset_discovery_location, location) == 24);

struct clap_preset_discovery_soundpack
{
  std::uint32_t flags;
  const char* id;
  const char* name;
  const char* description;
  const char* homepage_url;
  const char* vendor;
  const char* image_path;
  std::uint64_t release_timestamp;
};
// 4 bytes of flags, 4 of padding, six pointers (48) and the 8-byte timestamp make 64.
static_assert(sizeof(clap_preset_discovery_soundpack) == 64);

struct clap_preset_discovery_indexer
{
  clap_version_t clap_version;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  void* indexer_data;
  bool(CLAP_ABI* declare_filetype)(const clap_preset_discovery_indexer* i, const clap_preset_discovery_filetype* f);
  bool(CLAP_ABI* declare_location)(const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* l);
  bool(CLAP_ABI* declare_soundpack)(const clap_preset_discovery_indexer* i, const clap_preset_discovery_soundpack* s);
  const void*(CLAP_ABI* get_extension)(const clap_preset_discovery_indexer* i, const char* id);
};
// The version and its padding fill the first 16 bytes, four string pointers reach 48, and
// indexer_data with the four callbacks after it ends at 88.
static_assert(sizeof(clap_preset_discovery_indexer) == 88 &&
              offsetof(clap_preset_discovery_indexer, indexer_data) == 48 &&
              offsetof(clap_preset_discovery_indexer, get_extension) == 80);

struct clap_preset_discovery_provider_descriptor
{
  clap_version_t clap_version;
  const char* id;
  const char* name;
  const char* vendor;
};
static_assert(sizeof(clap_preset_discovery_provider_descriptor) == 40);

struct clap_preset_discovery_provider
{
  const clap_preset_discovery_provider_descriptor* desc;
  void* provider_data;
  // Called once after create and before get_metadata; the declarations to the indexer belong here,
  // not in create.
  bool(CLAP_ABI* init)(const clap_preset_discovery_provider* provider);
  // The side that created the provider also frees it, because host and plug-in may use different
  // allocators.
  void(CLAP_ABI* destroy)(const clap_preset_discovery_provider* provider);
  bool(CLAP_ABI* get_metadata)(const clap_preset_discovery_provider* provider, std::uint32_t location_kind,
                               const char* location, const clap_preset_discovery_metadata_receiver* receiver);
  const void*(CLAP_ABI* get_extension)(const clap_preset_discovery_provider* provider, const char* id);
};
static_assert(sizeof(clap_preset_discovery_provider) == 48);

struct clap_preset_discovery_factory
{
  std::uint32_t(CLAP_ABI* count)(const clap_preset_discovery_factory* factory);
  // Valid indices run from 0 to count() - 1.
  const clap_preset_discovery_provider_descriptor*(CLAP_ABI* get_descriptor)(
      const clap_preset_discovery_factory* factory, std::uint32_t index);
  const clap_preset_discovery_provider*(CLAP_ABI* create)(const clap_preset_discovery_factory* factory,
                                                          const clap_preset_discovery_indexer* indexer,
                                                          const char* provider_id);
};
static_assert(sizeof(clap_preset_discovery_factory) == 24);

struct clap_plugin_preset_load
{
  // load_key is the one given to begin_preset, so a preset inside a container file can be picked
  // out.
  bool(CLAP_ABI* from_location)(const clap_plugin* plugin, std::uint32_t location_kind, const char* location,
                                const char* load_key);
};
static_assert(sizeof(clap_plugin_preset_load) == 8);

struct clap_host_preset_load
{
  void(CLAP_ABI* on_error)(const clap_host* host, std::uint32_t location_kind, const char* location,
                           const char* load_key, std::int32_t os_error, const char* msg);
  void(CLAP_ABI* loaded)(const clap_host* host, std::uint32_t location_kind, const char* location,
                         const char* load_key);
};
static_assert(sizeof(clap_host_preset_load) == 16);

}  // namespace Vexa::clap
