// lv2_descriptor: one descriptor per class of the module, in the module's order. The C
// entry points cast the handle, catch everything and forward to PluginInstance.

#include "framework/lv2/bundle_layout.h"
#include "framework/lv2/plugin_instance.h"
#include "framework/module_class.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstring>
#include <string>
#include <vector>

namespace Vexa::lv2 {
namespace {

PluginInstance* Cast(LV2_Handle handle) { return static_cast<PluginInstance*>(handle); }

// The module's classes, made without their editors: this object links no graphics.
std::span<const ModuleClass> Classes() { return HeadlessModuleClasses(); }

// Declared ahead because Descriptors stores its address, while its body searches the finished
// descriptor list.
LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double rate, const char*, const LV2_Feature* const* features);

// An exception must not unwind into the host's C code, so here it becomes a status.
LV2_State_Status Save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, std::uint32_t,
                      const LV2_Feature* const*)
{
  try {
    return Cast(handle)->SaveState(store, state);
  } catch (...) {
    return LV2_STATE_ERR_UNKNOWN;
  }
}

LV2_State_Status Restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, std::uint32_t,
                         const LV2_Feature* const*)
{
  try {
    return Cast(handle)->RestoreState(retrieve, state);
  } catch (...) {
    return LV2_STATE_ERR_UNKNOWN;
  }
}

const LV2_State_Interface kStateInterface = {&Save, &Restore};

void ConnectPort(LV2_Handle handle, std::uint32_t port, void* data) { Cast(handle)->ConnectPort(port, data); }

// LV2 gives this call no result, so an exception ends here and the host carries on.
void Activate(LV2_Handle handle)
{
  try {
    Cast(handle)->Activate();
  } catch (...) {}
}

void Run(LV2_Handle handle, std::uint32_t frames)
{
  try {
    Cast(handle)->Run(frames);
  } catch (...) {}
}

// Nothing to undo: Activate prepares playback anew each time it is called.
void Deactivate(LV2_Handle) {}

// Ends the ownership that Instantiate handed to the host with its new.
void Cleanup(LV2_Handle handle) { delete Cast(handle); }

const void* ExtensionData(const char* uri)
{
  return uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0 ? &kStateInterface : nullptr;
}

// The descriptors and their URIs, made once, in static storage for the module's life.
struct Descriptors
{
  // Owns the text that the descriptors in list point into, so it must stay unchanged once list is
  // filled.
  std::vector<std::string> uris;
  std::vector<LV2_Descriptor> list;

  Descriptors()
  {
    for (const ModuleClass& cls : Classes()) {
      uris.push_back(PluginUri(*cls.config));
    }
    // A second loop on purpose: growing uris may move its strings, and a short string keeps its
    // characters inside the object, so a c_str() taken during the first loop could dangle.
    for (const std::string& uri : uris) {
      list.push_back({uri.c_str(), &Instantiate, &ConnectPort, &Activate, &Run, &Deactivate, &Cleanup, &ExtensionData});
    }
  }
};

const Descriptors& AllDescriptors()
{
  // Built on the first call, under the language's guard for static locals; if the constructor
  // throws, the next call tries again.
  static const Descriptors descriptors;
  return descriptors;
}

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double rate, const char*, const LV2_Feature* const* features)
{
  const std::vector<LV2_Descriptor>& list = AllDescriptors().list;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The descriptor's address identifies the class: both lists were filled in the order of
    // Classes(), so index i means the same class in each.
    if (descriptor == &list[i]) {
      try {
        return new PluginInstance(Classes()[i], rate, features);
      } catch (...) {
        return nullptr;
      }
    }
  }
  return nullptr;
}

}  // namespace
}  // namespace Vexa::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index)
{
  try {
    const auto& list = Vexa::lv2::AllDescriptors().list;
    // Hosts count up from 0 until they get null, so the first index past the end stops the
    // enumeration.
    return index < list.size() ? &list[index] : nullptr;
  } catch (...) {
    return nullptr;
  }
}
