/*
 * Builds the editor's panel: a background image and one row of eleven knobs, each bound to a
 * parameter number. MakeEditorPanel loads the strips, then walks kKnobs and picks for each row the
 * strip, the column and the kind of control. The order of the table sets the order of the
 * controls, while the parameter number alone sets the position.
 */
#include "plugin/editor_panel.h"

#include "gui/bitmap_control.h"
#include "gui/embedded_files.h"
#include "gui/image.h"
#include "gui/knob_control.h"
#include "plugin/knob_multi_control_text.h"
#include "resources/embedded.h"

#include <string>

namespace Vexa {

namespace {

constexpr std::int32_t kKnobTop = 40;
// Columns are 103 apart, so 25 pixels stay free between neighbours; the last one, parameter 10,
// spans 1057 to 1135.
constexpr std::int32_t kKnobWidth = 78;
constexpr std::int32_t kTextKnobHeight = 99;  // frame of 78 rows, one spare row, 20 of text
constexpr double kGearing = 4.0;

// Left edge of the column of parameter `index`.
constexpr std::int32_t columnX(std::int32_t index) { return 27 + 103 * index; }

enum class Kind { Text, Plain };
// Chooses between the two knob images loaded in MakeEditorPanel.
enum class Strip { Uni, Bi };

// One knob of the panel. `param` is both the parameter the control gets and its column, so
// renumbering a parameter also moves its knob.
struct KnobRow
{
  std::int32_t param;
  Kind kind;
  Strip strip;
  const char* unit;  // knobs with text only; "" for none
};

// In the order the controls enter the list; Makeup Gain (9) comes before Max reduction (8).
constexpr KnobRow kKnobs[] = {
    {0, Kind::Text, Strip::Uni, "ms"},  // Power
    {1, Kind::Text, Strip::Uni, "ms"},  // Attack
    {2, Kind::Text, Strip::Uni, "ms"},  // Release
    {3, Kind::Text, Strip::Uni, "dB"},  // Threshold
    {4, Kind::Text, Strip::Uni, ""},    // Slope
    {5, Kind::Plain, Strip::Uni, ""},   // Softness
    {6, Kind::Plain, Strip::Bi, ""},    // Color
    {7, Kind::Plain, Strip::Uni, ""},   // Quality
    {9, Kind::Text, Strip::Uni, "dB"},  // Makeup Gain
    {8, Kind::Text, Strip::Uni, "dB"},  // Max reduction
    {10, Kind::Plain, Strip::Bi, ""},   // Dry/Wet
};

// One style for the value text of all knobs of Kind::Text; the two entry colours are set apart
// from the colour of the text itself.
gui::TextStyle valueTextStyle()
{
  gui::TextStyle style;
  style.SetFace("Verdana");
  style.size = 10;
  style.color = {255, 255, 255, 255};
  style.style = gui::TextStyle::kBold;
  style.align = gui::TextStyle::kAlignCenter;
  style.orientation = 0;
  style.quality = gui::TextQuality::Default;
  style.entryBackground = {255, 255, 255, 255};
  style.entryText = {255, 0, 0, 0};
  return style;
}

}  // namespace

std::unique_ptr<gui::IGraphics> MakeEditorPanel(gui::EditorHost& host)
{
  gui::UseEmbeddedFiles(&resources::bytes, resources::kEditorFont);
  auto surface = std::make_unique<gui::IGraphics>(host, kPanelWidth, kPanelHeight, kPanelFps);

  const gui::BitmapStrip metal = gui::LoadBitmapResource(resources::kMetalPng, "resources/img/metal.png", 1);
  surface->AttachBackground(std::make_unique<gui::IBitmapControl>(host, 0, 0, -1, metal, gui::BlendMode::kReplacement));
  const gui::BitmapStrip uni = gui::LoadBitmapResource(resources::kUniKnobPng, "resources/img/uni-small.png", 20);
  const gui::BitmapStrip bi = gui::LoadBitmapResource(resources::kBiKnobPng, "resources/img/bi-small.png", 19);
  const gui::TextStyle style = valueTextStyle();

  for (const KnobRow& row : kKnobs) {
    const gui::BitmapStrip& strip = row.strip == Strip::Uni ? uni : bi;
    // Taken from the parameter, not from the loop position: parameter 9 is added before 8, yet
    // sits to its right, at 954 against 851.
    const std::int32_t x = columnX(row.param);
    if (row.kind == Kind::Text) {
      // For parameter 3 this is 336, 40, 414, 139: the knob's frame plus the rows for its text.
      const gui::PixelRect rect{x, kKnobTop, x + kKnobWidth, kKnobTop + kTextKnobHeight};
      surface->AddControl(
          std::make_unique<IKnobMultiControlText>(host, rect, row.param, strip, style, std::string(row.unit)));
    } else {
      // A plain knob gets only its top left corner and no unit, so `unit` has no effect in these
      // rows.
      surface->AddControl(std::make_unique<gui::IKnobMultiControl>(host, x, kKnobTop, row.param, strip,
                                                                   gui::Direction::Vertical, kGearing));
    }
  }
  return surface;
}

}  // namespace Vexa
