#pragma once
// The editor surface: a fixed-size pixel buffer, the controls drawn on it, the routing of
// mouse and key events to them and the value-entry field. It runs headless; a platform
// window shows the buffer and forwards its events.
//
// Two units. Controls, their rectangles and every event handed to them are in panel
// pixels (the surface's PanelWidth() x PanelHeight()). The pixel buffer and the window
// are in window pixels: the panel times the content scale (editor_host.h), Width() x
// Height(). Events from the window come in window pixels and are mapped back to panel
// pixels (floor(x / scale)); the drawing calls map panel rectangles to window pixels
// (ToPixels) and draw images from the set made for the scale and texts at the scaled size.
// At scale 1.0 both units are the same.
//
// Pixel buffer: Height() rows of Width() pixels, StrideBytes() apart, each pixel a
// native-endian std::uint32_t 0xAARRGGBB (bytes B, G, R, A in memory on x86), always
// opaque. That is the layout of an X11 ZPixmap of depth 24 or 32 on a little-endian
// TrueColor visual, and of cairo's ARGB32/RGB24.
//
// Threads: every entry point except SetParameterFromPlug belongs to one thread at a time,
// the editor's (the window's event and timer thread; in tests, the test). The buffer is
// written only inside OnTimer and FullRedraw and may be read by that thread between calls.
// SetParameterFromPlug may come from any thread (the host's audio or main thread, holding
// the plug-in's lock): it applies the value at once when the surface is idle, and
// otherwise leaves it for the editor thread, which applies it at its next entry (at the
// latest at the next OnTimer). It never waits for the editor thread, so the editor
// thread may call into EditorHost (which takes the plug-in's lock) while it holds the
// surface's own lock without risk of deadlock.

#include "gui/control.h"
#include "gui/editor_host.h"
#include "gui/types.h"
#include "gui/value_entry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vexa::gui {

class IGraphics final : public EditorAttachment
{
public:
  /// A surface of a `width` x `height` panel (each at least 1), redrawn `fps` times a
  /// second (1 ... 1000) by its owner, at content scale 1.0. The buffer starts opaque black.
  IGraphics(EditorHost& host, std::int32_t width, std::int32_t height, std::int32_t fps = 25);
  ~IGraphics() override;
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // EditorAttachment: the surface's size (window pixels) and panel size, its content
  // scale, its timer period and itself.
  std::int32_t Width() const override { return width; }
  std::int32_t Height() const override { return height; }
  std::int32_t PanelWidth() const override { return panelWidth; }
  std::int32_t PanelHeight() const override { return panelHeight; }
  /// The buffer becomes ScaledLength(panel, factor) in each direction, opaque black, and
  /// the next OnTimer redraws all of it (the value-entry field stays open). Returns the
  /// factor in force. Throws std::bad_alloc, changing nothing, when the buffer cannot be had.
  double SetContentScale(double factor) override;
  double ContentScale() const override { return scale; }
  /// Panel rectangle `r` in window pixels: each edge ScaledLength(edge, scale).
  PixelRect ToPixels(const PixelRect& r) const;
  /// `style` as drawn at the content scale: its size ScaledLength(size, scale), at least 1.
  TextStyle ToPixels(const TextStyle& style) const;
  /// Window pixel coordinate `p` in panel pixels: floor(p / scale).
  std::int32_t ToPanel(std::int32_t p) const;
  std::int32_t FPS() const { return fps; }
  /// Milliseconds between two OnTimer calls: 1000 / fps (40 at 25 per second).
  std::int32_t TimerPeriodMs() const override { return 1000 / fps; }
  IGraphics* Surface() override { return this; }
  EditorHost& Host() const { return *host; }

  // Control list. Build it before the surface is shared with other threads. The list
  // order is the drawing order; the surface owns the controls and destroys them with
  // itself. Both calls return the control, which stays valid as long as the surface.

  /// Inserts `control` at the front of the list (under everything else).
  IControl* AttachBackground(std::unique_ptr<IControl> control);
  /// Appends `control` (drawn over the controls before it).
  IControl* AddControl(std::unique_ptr<IControl> control);
  std::int32_t NControls() const { return static_cast<std::int32_t>(controls.size()); }
  /// Control `index` in list order, or null outside 0 ... NControls() - 1.
  IControl* GetControl(std::int32_t index) const;
  /// Index of the last control in the list that is neither hidden nor grayed and whose
  /// HitTest holds (x, y); -1 when none.
  std::int32_t HitTestControl(std::int32_t x, std::int32_t y) const;

  // The pixel buffer (see the file comment), in window pixels.
  const std::uint32_t* Pixels() const { return pixels.data(); }
  std::int32_t StrideBytes() const { return width * 4; }
  /// Pixel (x, y), which must lie on the surface.
  ColorARGB PixelAt(std::int32_t x, std::int32_t y) const;

  // Redraw.

  /// Called every TimerPeriodMs() by the window's owner. Applies values left by
  /// SetParameterFromPlug, then redraws the union of the rectangles of the controls that
  /// NeedsRedraw() and of the value-entry field's changes: every visible control meeting
  /// that area is painted in list order, clipped to it, then the field, if open; then
  /// MarkClean on each control that needed the redraw. Returns the area redrawn (clipped
  /// to the surface), in window pixels, all zero when nothing was.
  PixelRect OnTimer();
  /// Paints everything (as OnTimer with the whole surface as area) and returns the whole
  /// surface's rectangle in window pixels. A window calls it when it opens or is exposed.
  PixelRect FullRedraw();

  // Events from the window, in window pixels; the controls get them in panel pixels (see
  // the file comment), and so do the EditorHost calls below. `mods` tells which buttons
  // and keys are held. A press is MouseDown or MouseDoubleClick; every press is ended by
  // one MouseUp.

  /// Right button (mods.R) on a control bound to parameter i: only
  /// EditorHost::PopupHostContextMenuForParam(i, x, y); the control never sees it.
  /// Otherwise the control under the pointer takes the press (and the drags and release
  /// after it): for a bound control EditorHost::BeginInformHostOfParamChange(i) comes
  /// first, then the control's MouseDown. While the value-entry field is open, a press
  /// inside it only drops its selection; one elsewhere confirms it first. A press while
  /// another is held is ignored.
  void OnMouseDown(std::int32_t x, std::int32_t y, const MouseMods& mods);
  /// Ends the press: the pressed control's MouseUp, then EndInformHostOfParamChange(i)
  /// for the same control's parameter.
  void OnMouseUp(std::int32_t x, std::int32_t y, const MouseMods& mods);
  /// The pointer moved to (x, y) with a button held: the pressed control's MouseDrag with
  /// the movement in panel pixels since the last event. Nothing without a press, without
  /// movement, or when the press opened the value-entry field.
  void OnMouseDrag(std::int32_t x, std::int32_t y, const MouseMods& mods);
  /// A second press soon after the first, in place of MouseDown: handled as a press, but
  /// the control gets MouseDoubleClick (MouseDown if it treats double clicks as single).
  void OnMouseDoubleClick(std::int32_t x, std::int32_t y, const MouseMods& mods);
  /// `notches` wheel steps (positive away from the user) over (x, y). While the
  /// value-entry field is open it cancels the field and does nothing else; otherwise the
  /// control under the pointer gets MouseWheel, inside Begin/EndInformHostOfParamChange
  /// when it is bound and no press of the same parameter is held.
  void OnMouseWheel(std::int32_t x, std::int32_t y, const MouseMods& mods, std::int32_t notches);
  /// The pointer moved without a button: MouseOut to the control it left, MouseOver to the
  /// one it is over.
  void OnMouseOver(std::int32_t x, std::int32_t y, const MouseMods& mods);
  /// The pointer left the window.
  void OnMouseOut();
  /// A key (gui::Key code or Unicode character). The open value-entry field takes every
  /// key; otherwise the control under (x, y) gets KeyDown. Returns whether it was used.
  bool OnKeyDown(std::int32_t x, std::int32_t y, std::int32_t key);
  /// The window lost the keyboard focus: an open value-entry field is confirmed and a held
  /// press ends as if released.
  void OnFocusLost();

  /// EditorAttachment: every control bound to `index` gets SyncValueFromParameter
  /// (`normalized`); see the file comment for threads. A value that is not finite is
  /// ignored.
  void SetParameterFromPlug(std::int32_t index, double normalized) override;

  // The value-entry field, drawn by the surface over the controls.

  /// Opens the field for `control` and parameter `paramIdx` over `rect` grown by one
  /// pixel to the right and bottom, holding EditorHost::ParamDisplayText(paramIdx,
  /// ParamValue(paramIdx)), all selected, in the control's text style (its font and
  /// alignment, its entry background and text colours). An open field is confirmed first.
  /// On confirming, the text (ParseEntryNumber) is limited to [ParamMin, ParamMax], turned
  /// into ParamPlainToNormalized and given to the control's SetValueFromEntry, inside
  /// Begin/EndInformHostOfParamChange. The field closes at once; its area is redrawn at
  /// the next OnTimer.
  void OpenValueEntry(IControl* control, std::int32_t paramIdx, const PixelRect& rect);
  bool ValueEntryOpen() const { return entry.has_value(); }
  /// The field's text and rectangle (panel pixels; ToPixels gives the window's); empty
  /// when closed.
  std::string ValueEntryString() const;
  PixelRect ValueEntryRect() const;
  /// The field's text style (its control's) and whether all its text is selected; a
  /// window that shows the field as a native edit control dresses it with these. The
  /// default style and false when closed.
  TextStyle ValueEntryStyle() const;
  bool ValueEntryAllSelected() const;

  // Drawing, for controls' Paint (only valid during OnTimer / FullRedraw, where it is
  // clipped to the area being redrawn). Rectangles in panel pixels.

  /// Frame k (1 ... N, limited) of `strip` at rect's top-left; false for an empty strip.
  /// Away from scale 1.0 the frame comes from the strip's image set for the scale
  /// (ScaledStrip, image.h).
  bool DrawBitmapFrame(const BitmapStrip& strip, const PixelRect& rect, std::int32_t k, const BlendMode& blend);
  /// One line of `text` in `style`, centred (or aligned) in rect horizontally, its cell
  /// starting at rect.top, not clipped to rect. With `measure` nothing is drawn and rect
  /// becomes the box the text would cover (panel pixels, rounded outwards). Drawn at
  /// ToPixels(style) in ToPixels(rect). False when the embedded face is unavailable.
  bool DrawTextInRect(const TextStyle& style, std::string_view text, PixelRect& rect, bool measure = false);
  /// Fills rect with `color`.
  void FillRect(ColorARGB color, const PixelRect& rect, const BlendMode& blend = {});

private:
  struct PendingValue
  {
    std::atomic<double> value{0};
    std::atomic<bool> pending{false};
  };
  struct Entry
  {
    IControl* control;
    std::int32_t paramIdx;
    PixelRect rect;
    TextStyle style;
    ValueEntryText text;
  };
  struct Press
  {
    IControl* control = nullptr;
    std::int32_t editParam = -1;  // parameter whose edit began, or -1
    bool openedEntry = false;     // the press opened the field: no drags
  };

  void growMailbox(std::int32_t paramIdx);
  void applyPending();
  void applyValue(std::int32_t index, double normalized);
  void beginPress(std::int32_t x, std::int32_t y, const MouseMods& mods, bool doubleClick);
  void endPress(std::int32_t x, std::int32_t y, const MouseMods& mods);
  void confirmEntry();
  void closeEntry();
  PixelRect redraw(PixelRect area, bool everything);
  void paintEntry();

  EditorHost* host;
  std::int32_t panelWidth;
  std::int32_t panelHeight;
  double scale = 1.0;
  std::int32_t width;  // window pixels
  std::int32_t height;
  std::int32_t fps;
  bool redrawAll = false;  // the next OnTimer paints everything (the scale changed)
  std::vector<std::uint32_t> pixels;
  std::vector<std::unique_ptr<IControl>> controls;

  // Held by every entry point; re-entrant because a control's call into EditorHost may
  // come back as SetParameterFromPlug on the same thread.
  mutable std::recursive_mutex mutex;
  // Values SetParameterFromPlug could not apply at once, by parameter index.
  std::unique_ptr<PendingValue[]> mailbox;
  std::int32_t mailboxSize = 0;
  std::atomic<bool> anyPending{false};

  Press press;
  std::int32_t lastX = 0;  // panel pixels
  std::int32_t lastY = 0;
  IControl* hover = nullptr;
  PixelRect clip;  // area being redrawn, window pixels; empty outside a redraw
  std::optional<Entry> entry;
  PixelRect entryDamage;  // area the field covered or covers since the last redraw (panel)
};

}  // namespace Vexa::gui
