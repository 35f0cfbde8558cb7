#pragma once
// The two seams between the editor surface and the plug-in framework.
// The surface knows the framework only through EditorHost; the framework knows the
// surface only through EditorAttachment. Neither side includes the other.
//
// Content scale. An editor is laid out on a panel of PanelWidth() x PanelHeight() panel
// pixels and drawn ContentScale() times larger: its window and pixel buffer are
// Width() x Height() = ScaledLength(panel side, scale) window pixels, its images, texts and
// value-entry field drawn at that resolution, the mouse mapped back to panel pixels (so a
// drag, a wheel step or a typed value does what it does at 1.0). Any format adapter sets
// the factor through SetContentScale, format-neutrally:
//   VST3  IPlugViewContentScaleSupport::setContentScaleFactor, then IPlugFrame::resizeView
//   CLAP  gui set_scale, then get_size answers Width() x Height()
//   LV2   the ui:scaleFactor option, when the host passes it
// and, when the host says nothing, the desktop's own factor for the parent window
// (gui::NativeContentScale in gui/platform/platform_window.h). A platform window that is
// open follows a change at its next tick (or at once through PlatformWindow::SyncSize).

#include <cmath>
#include <cstdint>
#include <string>

namespace Vexa::gui {

class IGraphics;

/// What editor controls ask of the plug-in that owns them (implemented by the framework
/// base of the plug-in object). Called on the editor's thread.
struct EditorHost
{
  virtual ~EditorHost() = default;

  /// A control changed parameter `index` to the normalised value `normalized`: the
  /// framework stores it, tells the host (performEdit) and calls ParameterChanged.
  virtual void SetParameterFromEditor(std::int32_t index, double normalized) = 0;
  /// A button press on a control bound to `index` begins an edit (host beginEdit) ...
  virtual void BeginInformHostOfParamChange(std::int32_t index) = 0;
  /// ... and its release ends it (host endEdit).
  virtual void EndInformHostOfParamChange(std::int32_t index) = 0;
  /// Right button on a control: ask the host for its context menu of parameter `index`
  /// at (x, y) in editor pixels. Returns false when the host offers none.
  virtual bool PopupHostContextMenuForParam(std::int32_t index, std::int32_t x, std::int32_t y) = 0;

  /// Display text of a plain value of parameter `index`, without units ("10.0").
  virtual std::string ParamDisplayText(std::int32_t index, double plain) const = 0;
  /// Current plain value, plain range and the plain-to-normalised mapping of `index`.
  virtual double ParamValue(std::int32_t index) const = 0;
  virtual double ParamMin(std::int32_t index) const = 0;
  virtual double ParamMax(std::int32_t index) const = 0;
  virtual double ParamPlainToNormalized(std::int32_t index, double plain) const = 0;
};

/// The content scales an editor accepts; 1.0 draws the panel pixel for pixel.
inline constexpr double kMinContentScale = 1.0;
inline constexpr double kMaxContentScale = 3.0;

/// A panel length at content scale `factor`, in window pixels: rounded to the nearest
/// integer, halves away from zero (1158 at 1.5 gives 1737, 155 gives 233).
inline std::int32_t ScaledLength(std::int32_t panel, double factor)
{
  return static_cast<std::int32_t>(std::lround(static_cast<double>(panel) * factor));
}

/// `factor` limited to [kMinContentScale, kMaxContentScale]; `fallback` when it is not a
/// finite number greater than 0 (a host's 0 or NaN means "no scale given").
inline double LimitContentScale(double factor, double fallback = kMinContentScale)
{
  if (!std::isfinite(factor) || !(factor > 0)) {
    return fallback;
  }
  return factor < kMinContentScale ? kMinContentScale : (factor > kMaxContentScale ? kMaxContentScale : factor);
}

/// What the framework calls on the editor attached to it.
struct EditorAttachment
{
  virtual ~EditorAttachment() = default;

  /// Parameter `index` now has the normalised value `normalized`: every control bound
  /// to it follows (SyncValueFromParameter), without telling the host again.
  virtual void SetParameterFromPlug(std::int32_t index, double normalized) = 0;

  /// The editor's size in window pixels at its content scale: what the host's view
  /// reports and what its window is. At scale 1.0 the panel's size.
  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;
  /// The panel's size in panel pixels, fixed for the editor's life.
  virtual std::int32_t PanelWidth() const { return Width(); }
  virtual std::int32_t PanelHeight() const { return Height(); }

  /// Draws the editor `factor` times larger from now on (LimitContentScale(factor,
  /// ContentScale())) and returns the factor in force. Width() and Height() follow at
  /// once; an open window redraws at the new size. On the editor's thread. An editor that
  /// cannot scale keeps 1.0.
  virtual double SetContentScale(double factor)
  {
    (void)factor;
    return 1.0;
  }
  /// The factor in force, 1.0 until SetContentScale.
  virtual double ContentScale() const { return 1.0; }
  /// Milliseconds between two redraw ticks of the window that shows it.
  virtual std::int32_t TimerPeriodMs() const = 0;
  /// The surface a platform window shows and feeds its events to; null for an editor
  /// with nothing to show (a view then opens no window).
  virtual IGraphics* Surface() = 0;
};

}  // namespace Vexa::gui
