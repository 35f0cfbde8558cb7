// The plug-in objects with their editor panel: the constructors that need the panel, in a
// file of their own so that a module made without the editor links no graphics.

#include "plugin/editor_panel.h"
#include "plugin/vexa_tintrel.h"
#include "plugin/vexa_tintrel_linked.h"

namespace Vexa {

namespace {

std::unique_ptr<gui::EditorAttachment> MakePanel(gui::EditorHost& host) { return MakeEditorPanel(host); }

}  // namespace

VexaTintrel::VexaTintrel() : VexaTintrel(&MakePanel) {}

VexaTintrelLinked::VexaTintrelLinked(const PluginConfig& config, std::int32_t channels)
  : VexaTintrelLinked(config, channels, &MakePanel)
{}

}  // namespace Vexa
