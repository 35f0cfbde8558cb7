#pragma once
// The plug-in's editor panel: a brushed-metal background and one knob per parameter in a
// single row, eleven columns 103 pixels apart.

#include "gui/editor_host.h"
#include "gui/graphics.h"

#include <cstdint>
#include <memory>

namespace Vexa {

inline constexpr std::int32_t kPanelWidth = 1158;
inline constexpr std::int32_t kPanelHeight = 155;
inline constexpr std::int32_t kPanelFps = 25;

/// Builds the 1158 x 155 surface for `host` (which must outlive it), drawing with the
/// module's embedded images and font (handed to the surface first): the background
/// (resource 101, replacement blending) at the front of the control list, then the
/// eleven knobs in this order: Power, Attack, Release, Threshold, Slope (knobs with value
/// text), Softness, Color, Quality (plain knobs), Makeup Gain, Max reduction (with text),
/// Dry/Wet (plain). Color and Dry/Wet use the bipolar strip (103), the others the
/// unipolar one (102). The controls' values and defaults are set by the first
/// SetParameterFromPlug for each parameter (the framework's AttachEditor); nothing else
/// is needed before the surface is drawn.
std::unique_ptr<gui::IGraphics> MakeEditorPanel(gui::EditorHost& host);

}  // namespace Vexa
