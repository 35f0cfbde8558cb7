/*
 * Builds the bundle's URIs and port symbols by joining the configured vendor URL to a normalised
 * name, so the entry points, the instance and the description writer arrive at identical strings
 * without sharing any state.
 */
#include "framework/lv2/bundle_layout.h"

#include <cctype>

namespace Vexa::lv2 {
namespace {

std::string Lower(const char* text, char other)
{
  std::string out;
  for (const char* c = text; *c != '\0'; ++c) {
    // The cast is needed because isalnum and tolower are undefined for negative values, which a
    // plain char can hold.
    const auto u = static_cast<unsigned char>(*c);
    out += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : other;
  }
  return out;
}

}  // namespace

std::string PluginUri(const PluginConfig& config)
{
  return std::string(config.vendorUrl) + "/plugins/" + Lower(config.name, '-');
}

std::string UiUri(const PluginConfig& config) { return PluginUri(config) + "/ui"; }

std::string StateKeyUri(const PluginConfig& config) { return std::string(config.vendorUrl) + "/plugins#state"; }

std::string PresetUri(const PluginConfig& config, const char* name)
{
  return std::string(config.vendorUrl) + "/presets/" + Lower(name, '-');
}

std::string PortSymbol(const char* name) { return Lower(name, '_'); }

}  // namespace Vexa::lv2
