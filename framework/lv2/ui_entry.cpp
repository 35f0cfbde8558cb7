// lv2ui_descriptor: one X11 UI per class of the module, in the module's order. The C
// entry points cast the handle, catch everything and forward to UiInstance.

#include "framework/lv2/bundle_layout.h"
#include "framework/lv2/ui_instance.h"
#include "framework/module_class.h"

#include <lv2/ui/ui.h>

#include <cstring>
#include <string>
#include <vector>

namespace Vexa::lv2 {
namespace {

UiInstance* Cast(LV2UI_Handle handle) { return static_cast<UiInstance*>(handle); }

// Declared ahead because the Descriptors constructor takes its address, while its body needs the
// finished list from AllDescriptors.
LV2UI_Handle Instantiate(const LV2UI_Descriptor* descriptor, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features);

void Cleanup(LV2UI_Handle handle) { delete Cast(handle); }

void PortEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
  // An exception must not unwind into the C host, so a failed update is dropped and the UI stays
  // open.
  try {
    Cast(handle)->PortEvent(port, size, format, buffer);
  } catch (...) {}
}

int Idle(LV2UI_Handle handle)
{
  try {
    return Cast(handle)->Idle();
  } catch (...) {
    // Non-zero tells the host that the UI is finished, so a failing idle call ends it instead of
    // failing again on each call.
    return 1;
  }
}

const LV2UI_Idle_Interface kIdleInterface = {&Idle};

const void* ExtensionData(const char* uri)
{
  return uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdleInterface : nullptr;
}

struct Descriptors
{
  std::vector<std::string> uris;
  std::vector<LV2UI_Descriptor> list;

  // Two passes are needed: each descriptor keeps a c_str() pointer, and growing `uris` afterwards
  // could move the strings and leave earlier pointers dangling.
  Descriptors()
  {
    for (const ModuleClass& cls : ModuleClasses()) {
      uris.push_back(UiUri(*cls.config));
    }
    for (const std::string& uri : uris) {
      list.push_back({uri.c_str(), &Instantiate, &Cleanup, &PortEvent, &ExtensionData});
    }
  }
};

// Built on the first call and unchanged after it, so the descriptor addresses handed to the host
// stay valid and can identify a class later.
const Descriptors& AllDescriptors()
{
  static const Descriptors descriptors;
  return descriptors;
}

LV2UI_Handle Instantiate(const LV2UI_Descriptor* descriptor, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
  const std::vector<LV2UI_Descriptor>& list = AllDescriptors().list;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The address gives the class: &list[1] sits at index 1 and so opens ModuleClasses()[1]. A
    // descriptor from elsewhere matches nothing and yields null.
    if (descriptor == &list[i]) {
      try {
        auto* ui = new UiInstance(ModuleClasses()[i], write, controller, features);
        if (widget != nullptr) {
          *widget = ui->Widget();
        }
        return ui;
      } catch (...) {
        return nullptr;
      }
    }
  }
  return nullptr;
}

}  // namespace
}  // namespace Vexa::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index)
{
  try {
    const auto& list = Vexa::lv2::AllDescriptors().list;
    // Hosts count up from 0 until they get null, so the end of the list must return null.
    return index < list.size() ? &list[index] : nullptr;
  } catch (...) {
    return nullptr;
  }
}
