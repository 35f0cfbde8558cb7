#pragma once
// The two seams between the editor surface and the plug-in framework.
// The surface knows the framework only through EditorHost; the framework knows the
// surface only through EditorAttachment. Neither side includes the other.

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

/// What the framework calls on the editor attached to it.
struct EditorAttachment
{
  virtual ~EditorAttachment() = default;

  /// Parameter `index` now has the normalised value `normalized`: every control bound
  /// to it follows (SyncValueFromParameter), without telling the host again.
  virtual void SetParameterFromPlug(std::int32_t index, double normalized) = 0;

  /// The editor's size in pixels, fixed for its life: what the host's view reports.
  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;
  /// Milliseconds between two redraw ticks of the window that shows it.
  virtual std::int32_t TimerPeriodMs() const = 0;
  /// The surface a platform window shows and feeds its events to; null for an editor
  /// with nothing to show (a view then opens no window).
  virtual IGraphics* Surface() = 0;
};

}  // namespace Vexa::gui
