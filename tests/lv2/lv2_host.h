#pragma once
// A small LV2 host for the tests, on lilv: the built bundle found through LV2_PATH set
// to the build's lv2 folder, URIDs mapped here, an instance with any feature set, its
// ports connected to arrays owned here, its state saved and restored through the
// plug-in's own state interface.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Vexa::test {

inline const char* kPluginUri = "https://www.quorlane.example/plugins/vexatintrel";

/// URIDs from 1 up, in the order asked for, and back.
class UridMap
{
public:
  UridMap() : feature{LV2_URID__map, &map} {}
  LV2_URID Map(const char* uri)
  {
    auto [it, added] = ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1));
    if (added) {
      uris.push_back(it->first);
    }
    return it->second;
  }
  const char* Unmap(LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }
  LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->Map(uri); }};
  LV2_URID_Unmap unmap{this, [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*>(h)->Unmap(id); }};
  LV2_Feature feature;

private:
  std::map<std::string, LV2_URID> ids;
  std::vector<std::string> uris;
};

/// The lilv world over the build's bundle, loaded once per process.
class World
{
public:
  static World& Get()
  {
    static World world;
    return world;
  }
  LilvWorld* world = nullptr;
  const LilvPlugin* plugin = nullptr;

  LilvNode* Uri(const char* uri) { return lilv_new_uri(world, uri); }

private:
  World()
  {
    ::setenv("LV2_PATH", VEXA_LV2_PATH, 1);
    world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, kPluginUri);
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (plugin == nullptr) {
      throw std::runtime_error("the bundle is not in " VEXA_LV2_PATH);
    }
  }
};

/// The saved-state bytes and their type, as a host keeps them.
struct SavedState
{
  std::vector<std::uint8_t> bytes;
  LV2_URID type = 0;
  LV2_URID key = 0;
  std::uint32_t flags = 0;
};

/// One instance with its port arrays: the ports a host connects, each control port at its
/// lv2:default. `maxBlock` > 0 announces buf-size:maxBlockLength through options; with
/// `noFeatures` nothing at all is passed (as lv2apply does).
class Instance
{
public:
  static constexpr std::uint32_t kIn = 0, kOut = 1, kFirstParam = 2, kEnabled = 13, kFreewheel = 14, kPorts = 15;

  explicit Instance(double rate = 48000, bool noFeatures = false, std::int32_t maxBlock = 0)
  {
    World& w = World::Get();
    maxBlockValue = maxBlock;
    options[0] = {LV2_OPTIONS_INSTANCE,
                  0,
                  urids.Map(LV2_BUF_SIZE__maxBlockLength),
                  sizeof(std::int32_t),
                  urids.Map(LV2_ATOM__Int),
                  &maxBlockValue};
    options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    optionsFeature = {LV2_OPTIONS__options, options};
    features.push_back(&urids.feature);
    if (maxBlock > 0) {
      features.push_back(&optionsFeature);
    }
    features.push_back(nullptr);
    instance = lilv_plugin_instantiate(w.plugin, rate, noFeatures ? nullptr : features.data());
    if (instance == nullptr) {
      throw std::runtime_error("lilv_plugin_instantiate failed");
    }
    std::vector<float> mins(kPorts), maxs(kPorts), defs(kPorts);
    lilv_plugin_get_port_ranges_float(w.plugin, mins.data(), maxs.data(), defs.data());
    controls = defs;
    for (std::uint32_t p = kFirstParam; p < kPorts; ++p) {
      lilv_instance_connect_port(instance, p, &controls[p]);
    }
  }
  ~Instance() { lilv_instance_free(instance); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  void Activate() { lilv_instance_activate(instance); }

  /// Processes `input` in runs of `block` frames through float arrays (in place when
  /// asked: input and output on the same array).
  std::vector<float> Render(const std::vector<float>& input, std::uint32_t block, bool inPlace = false)
  {
    std::vector<float> in = input, out(input.size());
    for (std::size_t at = 0; at < in.size(); at += block) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, in.size() - at));
      lilv_instance_connect_port(instance, kIn, in.data() + at);
      lilv_instance_connect_port(instance, kOut, (inPlace ? in.data() : out.data()) + at);
      lilv_instance_run(instance, n);
    }
    return inPlace ? in : out;
  }

  /// The port index of parameter symbol `symbol`.
  static std::uint32_t PortOf(const char* symbol)
  {
    World& w = World::Get();
    LilvNode* s = lilv_new_string(w.world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(w.plugin, s);
    lilv_node_free(s);
    if (port == nullptr) {
      throw std::runtime_error(std::string("no port ") + symbol);
    }
    return lilv_port_get_index(w.plugin, port);
  }
  void Set(const char* symbol, float value) { controls[PortOf(symbol)] = value; }

  const LV2_State_Interface* State() const
  {
    return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
  }

  SavedState Save()
  {
    SavedState saved;
    const LV2_State_Status status = State()->save(
        lilv_instance_get_handle(instance),
        [](LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type,
           std::uint32_t flags) {
          auto* s = static_cast<SavedState*>(h);
          s->key = key;
          s->type = type;
          s->flags = flags;
          s->bytes.assign(static_cast<const std::uint8_t*>(value), static_cast<const std::uint8_t*>(value) + size);
          return LV2_STATE_SUCCESS;
        },
        &saved, 0, nullptr);
    if (status != LV2_STATE_SUCCESS) {
      throw std::runtime_error("save failed");
    }
    return saved;
  }

  LV2_State_Status Restore(const SavedState& state)
  {
    restoring = &state;
    return State()->restore(
        lilv_instance_get_handle(instance),
        [](LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
           std::uint32_t* flags) -> const void* {
          const SavedState* s = static_cast<Instance*>(h)->restoring;
          if (s == nullptr || key != s->key) {
            return nullptr;
          }
          *size = s->bytes.size();
          *type = s->type;
          *flags = s->flags;
          return s->bytes.data();
        },
        this, 0, nullptr);
  }

  LV2_URID Map(const char* uri) { return urids.Map(uri); }

  LilvInstance* instance = nullptr;
  std::vector<float> controls;
  UridMap urids;

private:
  std::int32_t maxBlockValue = 0;
  LV2_Options_Option options[2];
  LV2_Feature optionsFeature;
  std::vector<const LV2_Feature*> features;
  const SavedState* restoring = nullptr;
};

/// The doubles of a saved state's values, and its bypass flag.
inline std::vector<double> Values(const SavedState& s)
{
  std::vector<double> v((s.bytes.size() - 4) / 8);
  std::memcpy(v.data(), s.bytes.data(), v.size() * 8);
  return v;
}

}  // namespace Vexa::test
