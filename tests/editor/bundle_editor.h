#pragma once
// The built bundle as a host loads it, and the headless reference its editor is compared
// with: the plug-in object built in this process, initialised like the bundle's instance,
// its surface drawn directly.

#include "gui/graphics.h"
#include "hosting/module.h"
#include "hosting/plugin.h"
#include "plugin/vexa_tintrel.h"
#include "tests/editor/xserver_fixture.h"

#include <functional>
#include <memory>
#include <vector>

namespace Vexa::test {

/// The bundle, loaded once per test process.
inline std::shared_ptr<hosting::Module> Bundle()
{
  static std::shared_ptr<hosting::Module> module = hosting::Module::load(VEXA_BUNDLE_PATH);
  return module;
}

/// The editor's pixels of an in-process plug-in object after initialisation (preset 0
/// recalled, as in a host's new instance) and `change`, drawn in full.
inline std::vector<std::uint32_t> HeadlessEditor(const std::function<void(VexaTintrel&, gui::IGraphics&)>& change = {})
{
  VexaTintrel plug;
  plug.Initialize(true);
  auto* surface = dynamic_cast<gui::IGraphics*>(plug.GetEditor());
  if (surface == nullptr) {
    return {};
  }
  if (change) {
    change(plug, *surface);
  }
  surface->FullRedraw();
  return Copy(surface->Pixels(), surface->Width(), surface->Height(), surface->StrideBytes() / 4);
}

}  // namespace Vexa::test
