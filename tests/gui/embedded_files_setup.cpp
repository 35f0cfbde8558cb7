// The gui tests draw with the module's embedded images and font, handed to the surface as
// the plug-in's panel hands them.

#include "gui/embedded_files.h"
#include "resources/embedded.h"

namespace {

const bool handedOver = [] {
  Vexa::gui::UseEmbeddedFiles(&Vexa::resources::bytes, Vexa::resources::kEditorFont);
  return true;
}();

}  // namespace
