#pragma once
// The editor panel on a fake host, synchronised from the parameters as the framework's
// AttachEditor does it, and drawn once.

#include "gui/graphics.h"
#include "plugin/editor_panel.h"
#include "tests/gui/fake_editor_host.h"

#include <gtest/gtest.h>

#include <memory>

namespace Vexa::test {

class PanelTest : public ::testing::Test
{
protected:
  PanelTest() : panel(MakeEditorPanel(host))
  {
    for (std::int32_t i = 0; i < 11; ++i) {
      panel->SetParameterFromPlug(i, host.Normalized(i));
    }
    panel->FullRedraw();
  }

  /// The control of list position `row` (0 is the background).
  gui::IControl& control(std::int32_t row) { return *panel->GetControl(row); }

  /// A host change of parameter `index` to `plain`, as the framework passes it on.
  void hostSets(std::int32_t index, double plain)
  {
    host.SetPlain(index, plain);
    panel->SetParameterFromPlug(index, host.Normalized(index));
  }

  FakeEditorHost host;
  std::unique_ptr<gui::IGraphics> panel;
  gui::MouseMods left{true, false, false, false, false};
  gui::MouseMods right{false, true, false, false, false};
};

}  // namespace Vexa::test
