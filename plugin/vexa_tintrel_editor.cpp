// The plug-in object with its editor panel: the one constructor that needs the panel, in a
// file of its own so that a module made without the editor links no graphics.

#include "plugin/editor_panel.h"
#include "plugin/vexa_tintrel.h"

namespace Vexa {

VexaTintrel::VexaTintrel()
  : VexaTintrel([](gui::EditorHost& host) -> std::unique_ptr<gui::EditorAttachment> { return MakeEditorPanel(host); })
{}

}  // namespace Vexa
