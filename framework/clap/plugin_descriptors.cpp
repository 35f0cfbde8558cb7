/*
 * Builds one CLAP descriptor per module class and looks them up by id. The table is filled on
 * first use: one vector owns the ids and feature lists, and the descriptors in the other point
 * into it, so neither may be altered afterwards.
 */
#include "framework/clap/plugin_descriptors.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace Vexa {
namespace {

// The strings each descriptor points into.
struct ClassStrings
{
  std::string id;
  std::string version;
  std::vector<const char*> features;
};

struct ClassTable
{
  std::vector<ClassStrings> strings;
  std::vector<ClapClass> classes;
};

ClassTable MakeTable()
{
  const std::span<const ModuleClass> list = ModuleClasses();
  ClassTable table;
  // Sized before any pointer is taken: growing this vector later would move the strings and leave
  // the descriptors' c_str() pointers dangling.
  table.strings.resize(list.size());
  table.classes.resize(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ModuleClass& mc = list[i];
    ClassStrings& s = table.strings[i];
    s.id = ClapPluginId(*mc.config);
    s.features.push_back(mc.config->isInstrument ? "instrument" : clap::CLAP_PLUGIN_FEATURE_AUDIO_EFFECT);
    if (mc.subCategories != nullptr && std::strstr(mc.subCategories, "Dynamics") != nullptr) {
      s.features.push_back(clap::CLAP_PLUGIN_FEATURE_EXPANDER);
    }
    // The main output's announced width: the largest of the legal pairs.
    std::int32_t channels = 0;
    for (const ChannelIO& pair : ParseChannelIO(mc.config->channelIO)) {
      channels = std::max(channels, pair.nOut);
    }
    // For "1-1 2-2" the largest output count is 2, hence stereo; no pairs, or more than 2
    // channels, add neither feature.
    if (channels == 1) {
      s.features.push_back(clap::CLAP_PLUGIN_FEATURE_MONO);
    } else if (channels == 2) {
      s.features.push_back(clap::CLAP_PLUGIN_FEATURE_STEREO);
    }
    // The null ends the list for the host. It has to go in before data() is taken below, since
    // push_back may move the array.
    s.features.push_back(nullptr);

    ClapClass& c = table.classes[i];
    c.moduleClass = &mc;
    c.descriptor.clap_version = clap::CLAP_VERSION;
    c.descriptor.id = s.id.c_str();
    c.descriptor.name = mc.config->name;
    c.descriptor.vendor = mc.config->manufacturer;
    c.descriptor.url = mc.config->vendorUrl;
    c.descriptor.manual_url = "";
    c.descriptor.support_url = "";
    c.descriptor.version = mc.config->version;
    c.descriptor.description = "";
    c.descriptor.features = s.features.data();
  }
  return table;
}

const ClassTable& Table()
{
  // Made on first use and kept until the module is unloaded, whatever init and deinit do.
  static const ClassTable table = MakeTable();
  return table;
}

}  // namespace

std::string ClapPluginId(const PluginConfig& config)
{
  std::string_view url = config.vendorUrl != nullptr ? config.vendorUrl : "";
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
  }
  // The host name ends at the first slash or colon. The scheme must be gone by now, or its own
  // colon would end the text there.
  url = url.substr(0, url.find_first_of("/:"));
  if (url.starts_with("www.")) {
    url.remove_prefix(4);
  }
  std::string id;
  while (!url.empty()) {
    const std::size_t dot = url.rfind('.');
    const std::string_view label = dot == std::string_view::npos ? url : url.substr(dot + 1);
    // Labels are taken from the right, each followed by a dot: "quorlane.example" gives "example."
    // and then "example.quorlane.", ready for the name. Without a vendor address the id is the
    // name alone.
    id.append(label).push_back('.');
    url = dot == std::string_view::npos ? std::string_view{} : url.substr(0, dot);
  }
  for (const char* p = config.name; p != nullptr && *p != '\0'; ++p) {
    // tolower needs a value in the unsigned char range, and a plain char may be negative.
    const unsigned char ch = static_cast<unsigned char>(*p);
    id.push_back(ch == ' ' ? '.' : static_cast<char>(std::tolower(ch)));
  }
  return id;
}

std::span<const ClapClass> ClapClasses() { return Table().classes; }

const ClapClass* FindClapClass(const char* id)
{
  if (id == nullptr) {
    return nullptr;
  }
  for (const ClapClass& c : ClapClasses()) {
    if (std::strcmp(c.descriptor.id, id) == 0) {
      return &c;
    }
  }
  return nullptr;
}

}  // namespace Vexa
