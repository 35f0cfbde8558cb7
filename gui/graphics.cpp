/*
 * Paints a list of controls and one text field into a pixel buffer, and turns window events into
 * calls on those controls and on the host. Event handlers take the recursive mutex, apply parked
 * parameter values, convert any coordinates to panel pixels and then act. beginPress fills the
 * shared press state, drags read it and endPress clears it. OnTimer and FullRedraw meet in redraw,
 * which sets the clip the drawing calls use and resets it afterwards. Parameter values from other
 * threads reach the controls directly when the mutex is free, and through the mailbox otherwise.
 */
#include "gui/graphics.h"

#include "gui/canvas.h"
#include "gui/image.h"
#include "gui/text.h"

#include <algorithm>
#include <cmath>

namespace Vexa::gui {

namespace {

// The field shows its selected text white on blue, as edit fields commonly do.
constexpr ColorARGB kSelectionBackground{255, 51, 153, 255};
constexpr ColorARGB kSelectionText{255, 255, 255, 255};

using Hold = std::unique_lock<std::recursive_mutex>;

}  // namespace

// The lower limits keep the buffer from being empty and TimerPeriodMs from dividing by zero; the
// upper limit on fps keeps that period at 1 ms or more. The buffer size reads this->width because
// the plain name is the argument before limiting.
IGraphics::IGraphics(EditorHost& host, std::int32_t width, std::int32_t height, std::int32_t fps)
  : host(&host),
    panelWidth(std::max(1, width)),
    panelHeight(std::max(1, height)),
    width(panelWidth),
    height(panelHeight),
    fps(std::clamp(fps, 1, 1000)),
    pixels(static_cast<std::size_t>(this->width) * static_cast<std::size_t>(this->height), 0xFF000000u)
{}

IGraphics::~IGraphics() = default;

double IGraphics::SetContentScale(double factor)
{
  Hold hold(mutex);
  factor = LimitContentScale(factor, scale);
  if (factor == scale) {
    return scale;
  }
  // The new buffer first: out of memory, everything stays as it was.
  const std::int32_t w = ScaledLength(panelWidth, factor), h = ScaledLength(panelHeight, factor);
  std::vector<std::uint32_t> buffer(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xFF000000u);
  // Nothing from here on throws, so buffer, size and scale change together. The old pixels are
  // freed on return, which leaves a pointer taken earlier from Pixels() stale.
  pixels.swap(buffer);
  scale = factor;
  width = w;
  height = h;
  redrawAll = true;
  return scale;
}

// Each edge is scaled by itself, not as left plus a scaled width, so two rectangles that share an
// edge in panel pixels still share it in window pixels, with no gap or overlap.
PixelRect IGraphics::ToPixels(const PixelRect& r) const
{
  if (scale == 1.0) {
    return r;
  }
  return {ScaledLength(r.left, scale), ScaledLength(r.top, scale), ScaledLength(r.right, scale),
          ScaledLength(r.bottom, scale)};
}

TextStyle IGraphics::ToPixels(const TextStyle& style) const
{
  TextStyle scaled = style;
  scaled.size = std::max(1, ScaledLength(style.size, scale));
  return scaled;
}

// At 1.5, window pixels 0 and 1 give panel pixel 0, 2 gives 1, and 3 and 4 give 2. Rounding down
// rather than towards zero keeps positions left of or above the surface negative: -1 gives -1, not
// 0.
std::int32_t IGraphics::ToPanel(std::int32_t p) const
{
  if (scale == 1.0) {
    return p;
  }
  // The small bias keeps a window pixel that starts a panel pixel exactly (3 at 1.5)
  // from falling one short through rounding of factors such as 1.1.
  return static_cast<std::int32_t>(std::floor(static_cast<double>(p) / scale + 1e-9));
}

IControl* IGraphics::AttachBackground(std::unique_ptr<IControl> control)
{
  if (!control) {
    return nullptr;
  }
  Hold hold(mutex);
  control->surface = this;
  growMailbox(control->ParamIdx());
  // Inserting at the front moves every other control up by one index, so indices obtained earlier
  // no longer match. Pointers to controls stay good, because the list holds owning pointers and
  // not the controls themselves.
  controls.insert(controls.begin(), std::move(control));
  return controls.front().get();
}

IControl* IGraphics::AddControl(std::unique_ptr<IControl> control)
{
  if (!control) {
    return nullptr;
  }
  Hold hold(mutex);
  control->surface = this;
  growMailbox(control->ParamIdx());
  controls.push_back(std::move(control));
  return controls.back().get();
}

IControl* IGraphics::GetControl(std::int32_t index) const
{
  Hold hold(mutex);
  if (index < 0 || index >= NControls()) {
    return nullptr;
  }
  return controls[static_cast<std::size_t>(index)].get();
}

std::int32_t IGraphics::HitTestControl(std::int32_t x, std::int32_t y) const
{
  Hold hold(mutex);
  // Back to front, because later controls are painted over earlier ones: the topmost one that
  // accepts the point wins.
  for (std::int32_t i = NControls() - 1; i >= 0; --i) {
    const IControl& c = *controls[static_cast<std::size_t>(i)];
    if (!c.IsHidden() && !c.IsGrayed() && c.HitTest(x, y)) {
      return i;
    }
  }
  return -1;
}

ColorARGB IGraphics::PixelAt(std::int32_t x, std::int32_t y) const
{
  return ColorARGB::FromPacked(
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
}

// Keeps one slot for each index from 0 to the highest one bound: with 4 slots, binding parameter 7
// makes 8. Atomics cannot be moved, so the contents are copied one by one. SetParameterFromPlug
// reads the array and its size without the mutex when it parks a value, so growing must not
// overlap with such a call.
void IGraphics::growMailbox(std::int32_t paramIdx)
{
  if (paramIdx < mailboxSize) {
    return;  // also every negative index
  }
  auto grown = std::make_unique<PendingValue[]>(static_cast<std::size_t>(paramIdx) + 1);
  for (std::int32_t i = 0; i < mailboxSize; ++i) {
    grown[i].value.store(mailbox[i].value.load());
    grown[i].pending.store(mailbox[i].pending.load());
  }
  mailbox = std::move(grown);
  mailboxSize = paramIdx + 1;
}

void IGraphics::applyPending()
{
  // The common flag is cleared before the slots are scanned. A value parked during the scan raises
  // it again, so the next entry finds that value even if its slot had already been passed.
  if (!anyPending.exchange(false, std::memory_order_acq_rel)) {
    return;
  }
  for (std::int32_t i = 0; i < mailboxSize; ++i) {
    // The slot's flag is cleared before its value is read: a write falling in between sets the
    // flag again, so the newer value may be applied twice but is not lost. Several writes to one
    // slot between two scans leave just the last value.
    if (mailbox[i].pending.exchange(false, std::memory_order_acquire)) {
      applyValue(i, mailbox[i].value.load(std::memory_order_relaxed));
    }
  }
}

void IGraphics::applyValue(std::int32_t index, double normalized)
{
  // The loop does not stop at the first match, since several controls may show the same parameter.
  for (const auto& c : controls) {
    if (c->ParamIdx() == index) {
      c->SyncValueFromParameter(normalized);
    }
  }
}

void IGraphics::SetParameterFromPlug(std::int32_t index, double normalized)
{
  if (!std::isfinite(normalized)) {
    return;
  }
  // On the thread that already holds the recursive mutex this succeeds, so a value the host sends
  // back in the middle of a control's edit is applied at once instead of being parked.
  Hold hold(mutex, std::try_to_lock);
  if (hold.owns_lock()) {
    applyPending();  // older values first, so this newer one wins
    applyValue(index, normalized);
    return;
  }
  // The editor thread is inside the surface (possibly waiting for the plug-in's lock,
  // which our caller may hold): leave the value for it instead of waiting.
  if (index < 0 || index >= mailboxSize) {
    // The mailbox reaches up to the highest bound index, so no control is waiting for this value.
    return;
  }
  // Value first, then the slot's flag, then the common flag: applyPending reads them in the
  // opposite order, and each release store makes what was written before it visible to the
  // matching acquire.
  mailbox[index].value.store(normalized, std::memory_order_relaxed);
  mailbox[index].pending.store(true, std::memory_order_release);
  anyPending.store(true, std::memory_order_release);
}

PixelRect IGraphics::OnTimer()
{
  Hold hold(mutex);
  applyPending();
  if (redrawAll) {
    return redraw({0, 0, panelWidth, panelHeight}, true);
  }
  // Starts from the field's damage, so the place of a field that has closed is painted over even
  // when no control is dirty.
  PixelRect area = entryDamage;
  for (const auto& c : controls) {
    // Hidden controls are not skipped here: a dirty one still adds its rectangle, so whatever lies
    // beneath it gets repainted.
    if (c->NeedsRedraw()) {
      area = area.Union(c->Rect());
    }
  }
  return redraw(area, false);
}

PixelRect IGraphics::FullRedraw()
{
  Hold hold(mutex);
  applyPending();
  return redraw({0, 0, panelWidth, panelHeight}, true);
}

PixelRect IGraphics::redraw(PixelRect area, bool everything)
{
  area = area.Intersect({0, 0, panelWidth, panelHeight});
  redrawAll = false;
  // Which controls this redraw cleans is decided before painting: a paint does not make
  // its own control dirty again.
  std::vector<IControl*> cleaned;
  cleaned.reserve(controls.size());
  for (const auto& c : controls) {
    if (c->NeedsRedraw()) {
      cleaned.push_back(c.get());
    }
  }
  if (!area.Empty()) {
    clip = ToPixels(area).Intersect({0, 0, width, height});
    for (const auto& c : controls) {
      // Clean controls that meet the area are painted again too, since they may lie under or over
      // the changed one; the clip confines the result to the area.
      if (!c->IsHidden() && (everything || c->Rect().Intersects(area))) {
        c->Paint(*this);
      }
    }
    if (entry && entry->rect.Intersects(area)) {
      paintEntry();
    }
    clip = {};
  }
  // Runs even when the area is empty, so a dirty control lying wholly outside the panel is marked
  // clean as well.
  for (IControl* c : cleaned) {
    c->MarkClean();
  }
  entryDamage = {};
  return area.Empty() ? PixelRect{} : ToPixels(area).Intersect({0, 0, width, height});
}

void IGraphics::paintEntry()
{
  // Drawn in window pixels: the field's box, its text at the scaled size, and a caret
  // one panel pixel wide inset by one panel pixel.
  const Entry& e = *entry;
  const std::string& text = e.text.Text();
  const PixelRect rect = ToPixels(e.rect);
  const std::int32_t unit = std::max(1, ScaledLength(1, scale));
  Canvas canvas{pixels.data(), width, height, static_cast<std::size_t>(width), clip};
  // The qualifier is needed: inside the class, the plain name finds the member FillRect, which
  // takes panel pixels and would scale the rectangle a second time.
  gui::FillRect(canvas, e.style.entryBackground, rect, {});
  TextStyle style = ToPixels(e.style);
  style.color = style.entryText;
  style.orientation = 0;
  const PixelRect box = MeasureText(style, text, rect);
  if (e.text.AllSelected() && !text.empty()) {
    // The highlight is as wide as the text but as high as the whole field.
    gui::FillRect(canvas, kSelectionBackground, {box.left, rect.top, box.right, rect.bottom}, {});
    style.color = kSelectionText;
  }
  DrawText(canvas, style, text, rect);
  if (!e.text.AllSelected()) {  // the caret, after the last character
    gui::FillRect(canvas, style.color, {box.right, rect.top + unit, box.right + unit, rect.bottom - unit}, {});
  }
}

void IGraphics::beginPress(std::int32_t x, std::int32_t y, const MouseMods& mods, bool doubleClick)
{
  if (entry) {
    if (entry->rect.Contains(x, y)) {
      entry->text.Deselect();
      entryDamage = entryDamage.Union(entry->rect);
      return;
    }
    // After confirming, the same press goes on to the control under the pointer, so one click both
    // leaves the field and starts the next action.
    confirmEntry();  // the focus leaves the field
  }
  // A second button pressed during a press must not replace it, or the first control would miss
  // its MouseUp and its parameter the end of its edit.
  if (press.control) {
    return;
  }
  const std::int32_t i = HitTestControl(x, y);
  if (i < 0) {
    return;
  }
  IControl* c = controls[static_cast<std::size_t>(i)].get();
  const std::int32_t p = c->ParamIdx();
  // Returns before a press is recorded, so the release that follows finds nothing to end. On a
  // control without a parameter, the right button makes an ordinary press.
  if (mods.R && p >= 0) {
    host->PopupHostContextMenuForParam(p, x, y);
    return;
  }
  press = Press{c, -1, false};
  lastX = x;
  lastY = y;
  if (p >= 0) {
    // Recorded before the control is called, so endPress can close the edit, and a wheel step or
    // field confirmation during the press knows that one is already open.
    press.editParam = p;
    host->BeginInformHostOfParamChange(p);
  }
  if (doubleClick && !c->DoubleClickAsSingleClick()) {
    c->MouseDoubleClick(x, y, mods);
  } else {
    c->MouseDown(x, y, mods);
  }
  // Read after the control's handler, which may have called OpenValueEntry. A field open earlier
  // was dealt with above, so one open now belongs to this press.
  press.openedEntry = entry.has_value();
}

void IGraphics::endPress(std::int32_t x, std::int32_t y, const MouseMods& mods)
{
  if (!press.control) {
    return;
  }
  const Press ended = press;
  // Cleared before the control is called, so an event that re-enters from MouseUp finds no press
  // and cannot end it twice. The host hears of the end last, which keeps a change made in MouseUp
  // inside the edit.
  press = Press{};
  ended.control->MouseUp(x, y, mods);
  if (ended.editParam >= 0) {
    host->EndInformHostOfParamChange(ended.editParam);
  }
}

void IGraphics::OnMouseDown(std::int32_t x, std::int32_t y, const MouseMods& mods)
{
  Hold hold(mutex);
  applyPending();
  x = ToPanel(x);
  y = ToPanel(y);
  beginPress(x, y, mods, false);
}

void IGraphics::OnMouseDoubleClick(std::int32_t x, std::int32_t y, const MouseMods& mods)
{
  Hold hold(mutex);
  applyPending();
  x = ToPanel(x);
  y = ToPanel(y);
  beginPress(x, y, mods, true);
}

void IGraphics::OnMouseUp(std::int32_t x, std::int32_t y, const MouseMods& mods)
{
  Hold hold(mutex);
  applyPending();
  x = ToPanel(x);
  y = ToPanel(y);
  endPress(x, y, mods);
}

void IGraphics::OnMouseDrag(std::int32_t x, std::int32_t y, const MouseMods& mods)
{
  Hold hold(mutex);
  applyPending();
  x = ToPanel(x);
  y = ToPanel(y);
  if (!press.control || press.openedEntry) {
    return;
  }
  const std::int32_t dx = x - lastX, dy = y - lastY;
  // The last position is left alone here, so slow movement adds up: at scale 2, going from window
  // pixel 10 to 11 stays on panel pixel 5 and sends nothing, and reaching 12 sends a movement of
  // 1.
  if (dx == 0 && dy == 0) {
    return;
  }
  lastX = x;
  lastY = y;
  press.control->MouseDrag(x, y, dx, dy, mods);
}

void IGraphics::OnMouseWheel(std::int32_t x, std::int32_t y, const MouseMods& mods, std::int32_t notches)
{
  Hold hold(mutex);
  applyPending();
  x = ToPanel(x);
  y = ToPanel(y);
  if (entry) {
    closeEntry();
    return;
  }
  const std::int32_t i = HitTestControl(x, y);
  if (i < 0) {
    return;
  }
  IControl* c = controls[static_cast<std::size_t>(i)].get();
  const std::int32_t p = c->ParamIdx();
  // When the held press has already begun an edit of this parameter, the wheel step joins it; a
  // second begin and end pair would close that edit while the button is still down.
  const bool edit = p >= 0 && !(press.control && press.editParam == p);
  if (edit) {
    host->BeginInformHostOfParamChange(p);
  }
  c->MouseWheel(x, y, mods, notches);
  if (edit) {
    host->EndInformHostOfParamChange(p);
  }
}

void IGraphics::OnMouseOver(std::int32_t x, std::int32_t y, const MouseMods& mods)
{
  Hold hold(mutex);
  applyPending();
  x = ToPanel(x);
  y = ToPanel(y);
  const std::int32_t i = HitTestControl(x, y);
  IControl* c = i >= 0 ? controls[static_cast<std::size_t>(i)].get() : nullptr;
  // The control being left hears MouseOut before the new one hears MouseOver. Over empty space c
  // is null, so the old control is still told and hover is cleared.
  if (c != hover) {
    if (hover) {
      hover->MouseOut();
    }
    hover = c;
  }
  if (c) {
    c->MouseOver(x, y, mods);
  }
}

void IGraphics::OnMouseOut()
{
  Hold hold(mutex);
  applyPending();
  if (hover) {
    hover->MouseOut();
  }
  hover = nullptr;
}

bool IGraphics::OnKeyDown(std::int32_t x, std::int32_t y, std::int32_t key)
{
  Hold hold(mutex);
  applyPending();
  x = ToPanel(x);
  y = ToPanel(y);
  if (entry) {
    switch (entry->text.Key(key)) {
      case ValueEntryText::Action::Edited: entryDamage = entryDamage.Union(entry->rect); break;
      case ValueEntryText::Action::Confirm: confirmEntry(); break;
      case ValueEntryText::Action::Cancel: closeEntry(); break;
      case ValueEntryText::Action::Ignored: break;
    }
    // Also true for keys the field ignores, so they neither reach the control under the pointer
    // nor count as unused.
    return true;
  }
  const std::int32_t i = HitTestControl(x, y);
  return i >= 0 && controls[static_cast<std::size_t>(i)]->KeyDown(x, y, key);
}

void IGraphics::OnFocusLost()
{
  Hold hold(mutex);
  applyPending();
  if (entry) {
    // Confirmed while the press is still held: if that press is editing the same parameter, the
    // typed value goes out inside its edit, which endPress then closes. No release position
    // exists, so the last known one serves; it is in panel pixels already.
    confirmEntry();
  }
  endPress(lastX, lastY, MouseMods{});
}

void IGraphics::OpenValueEntry(IControl* control, std::int32_t paramIdx, const PixelRect& rect)
{
  if (!control) {
    return;
  }
  Hold hold(mutex);
  if (entry) {
    // Must come before the text is read: if the open field edits the same parameter, the new one
    // then starts from the value just confirmed.
    confirmEntry();
  }
  std::string text = host->ParamDisplayText(paramIdx, host->ParamValue(paramIdx));
  entry.emplace(Entry{control,
                      paramIdx,
                      {rect.left, rect.top, rect.right + 1, rect.bottom + 1},
                      control->Style(),
                      ValueEntryText(std::move(text))});
  entryDamage = entryDamage.Union(entry->rect);
}

void IGraphics::closeEntry()
{
  if (!entry) {
    return;
  }
  // Taken before the reset, because the rectangle goes away with the entry.
  entryDamage = entryDamage.Union(entry->rect);
  entry.reset();
}

void IGraphics::confirmEntry()
{
  if (!entry) {
    return;
  }
  IControl* control = entry->control;
  const std::int32_t p = entry->paramIdx;
  const double typed = ParseEntryNumber(entry->text.Text());
  // Closed before the host and the control are called, with everything needed copied out first, so
  // a call that comes back into the surface cannot confirm the same entry again.
  closeEntry();
  const double lo = host->ParamMin(p), hi = host->ParamMax(p);
  // With a range of 0 to 10, typing 25 gives 10 and -3 gives 0. Should lo exceed hi, this form
  // yields lo, where std::clamp would be undefined.
  const double plain = std::max(lo, std::min(hi, typed));
  const double normalized = host->ParamPlainToNormalized(p, plain);
  // An entry is an edit of its own unless the press that holds the parameter is still on.
  const bool edit = p >= 0 && !(press.control && press.editParam == p);
  if (edit) {
    host->BeginInformHostOfParamChange(p);
  }
  control->SetValueFromEntry(normalized);
  if (edit) {
    host->EndInformHostOfParamChange(p);
  }
}

std::string IGraphics::ValueEntryString() const
{
  Hold hold(mutex);
  return entry ? entry->text.Text() : std::string();
}

PixelRect IGraphics::ValueEntryRect() const
{
  Hold hold(mutex);
  return entry ? entry->rect : PixelRect{};
}

TextStyle IGraphics::ValueEntryStyle() const
{
  Hold hold(mutex);
  return entry ? entry->style : TextStyle{};
}

bool IGraphics::ValueEntryAllSelected() const
{
  Hold hold(mutex);
  return entry && entry->text.AllSelected();
}

bool IGraphics::DrawBitmapFrame(const BitmapStrip& strip, const PixelRect& rect, std::int32_t k, const BlendMode& blend)
{
  Canvas canvas{pixels.data(), width, height, static_cast<std::size_t>(width), clip};
  // An empty strip takes the unscaled path at any scale, so ScaledStrip is not asked for a set of
  // nothing.
  if (scale == 1.0 || strip.Empty()) {
    return DrawFrame(canvas, strip, rect, k, blend);
  }
  return DrawFrame(canvas, ScaledStrip(strip, scale), ToPixels(rect), k, blend);
}

bool IGraphics::DrawTextInRect(const TextStyle& style, std::string_view text, PixelRect& rect, bool measure)
{
  if (measure) {
    if (scale == 1.0) {
      rect = MeasureText(style, text, rect);
    } else {
      // Measured at the size that will really be drawn and then converted back, so the box fits
      // the scaled text rather than the text at scale 1.0.
      const PixelRect box = MeasureText(ToPixels(style), text, ToPixels(rect));
      const auto down = [this](std::int32_t p) { return ToPanel(p); };
      // Right and bottom edges round up so that no drawn pixel is left out: at 1.5, window edges 4
      // and 10 become 2 and 7. The bias keeps an exact edge, such as 9 to 6, from gaining a pixel.
      const auto up = [this](std::int32_t p) { return static_cast<std::int32_t>(std::ceil(p / scale - 1e-9)); };
      // An empty box uses its top-left corner twice, since rounding outwards would otherwise turn
      // it into a box one pixel in size.
      rect = box.Empty() ? PixelRect{down(box.left), down(box.top), down(box.left), down(box.top)}
                         : PixelRect{down(box.left), down(box.top), up(box.right), up(box.bottom)};
    }
    return true;
  }
  Canvas canvas{pixels.data(), width, height, static_cast<std::size_t>(width), clip};
  return DrawText(canvas, ToPixels(style), text, ToPixels(rect));
}

void IGraphics::FillRect(ColorARGB color, const PixelRect& rect, const BlendMode& blend)
{
  Canvas canvas{pixels.data(), width, height, static_cast<std::size_t>(width), clip};
  gui::FillRect(canvas, color, ToPixels(rect), blend);
}

}  // namespace Vexa::gui
