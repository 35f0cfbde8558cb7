/*
 * Runs a plug-in editor inside a host's window and carries parameter values both ways between
 * them. The constructor builds the plug-in, fixes the scale, opens the window and only then
 * registers itself as the edit sink. From there Idle drives the window, PortEvent brings host
 * values in, and the edit callbacks send the user's changes out. Both directions convert between
 * parameter index and port number by the offset layout.FirstParam(). The destructor undoes the
 * set-up while the plug-in still exists.
 */
#include "framework/lv2/ui_instance.h"

#include "framework/lv2/features.h"
#include "framework/plugin_lock.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Vexa::lv2 {
namespace {

// The ui:scaleFactor option (an atom:Float) among the host's options; 0 when it passes
// none (or no urid:map to find it with).
double ScaleFactor(const LV2_Feature* const* features)
{
  const auto* options = static_cast<const LV2_Options_Option*>(FindFeature(features, LV2_OPTIONS__options));
  auto* map = static_cast<LV2_URID_Map*>(FindFeature(features, LV2_URID__map));
  if (options == nullptr || map == nullptr) {
    return 0;
  }
  const LV2_URID key = map->map(map->handle, LV2_UI__scaleFactor);
  const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
  // The options array ends at the entry whose key is 0. A matching key with another type or size
  // is skipped, so the copy below reads exactly one float.
  for (const LV2_Options_Option* o = options; o->key != 0; ++o) {
    if (o->key == key && o->type == floatType && o->size == sizeof(float) && o->value != nullptr) {
      float factor = 0;
      std::memcpy(&factor, o->value, sizeof factor);
      return factor;
    }
  }
  return 0;
}

// Throws unless the class yields an editor with a surface, which lets the constructor use both
// without checking again.
std::unique_ptr<IPlugVST3> CreateWithEditor(const ModuleClass& cls)
{
  std::unique_ptr<IPlugVST3> plug = cls.create();
  if (!plug || plug->GetEditor() == nullptr || plug->GetEditor()->Surface() == nullptr) {
    throw std::runtime_error("no editor");
  }
  plug->Initialize(false);  // the knobs start where a fresh instance starts
  return plug;
}

}  // namespace

// `plug` is declared first in the class and so initialised first; `layout` and `period` are
// computed from it.
UiInstance::UiInstance(const ModuleClass& cls, LV2UI_Write_Function writeFunction, LV2UI_Controller uiController,
                       const LV2_Feature* const* features)
  : plug(CreateWithEditor(cls)),
    layout(*plug),
    write(writeFunction),
    controller(uiController),
    touch(static_cast<const LV2UI_Touch*>(FindFeature(features, LV2_UI__touch))),
    period(plug->GetEditor()->TimerPeriodMs())
{
  void* parent = FindFeature(features, LV2_UI__parent);
  if (parent == nullptr) {
    throw std::runtime_error("no parent window");
  }
  gui::EditorAttachment& editor = *plug->GetEditor();
  // The host's ui:scaleFactor when it passes one, else the desktop's own for the parent.
  const double scale = ScaleFactor(features);
  // The scale is set before the window is made and before Width and Height go to the host. A zero,
  // negative or NaN factor fails the test and falls back to the native scale.
  editor.SetContentScale(scale > 0 ? scale : gui::NativeContentScale(parent));
  window = gui::MakePlatformWindow(*editor.Surface());
  if (window == nullptr || !window->Open(parent)) {
    throw std::runtime_error("cannot open the window");
  }
  plug->SetHostEditSink(this);
  if (const auto* resize = static_cast<const LV2UI_Resize*>(FindFeature(features, LV2_UI__resize))) {
    resize->ui_resize(resize->handle, editor.Width(), editor.Height());
  }
  lastTick = std::chrono::steady_clock::now();
}

UiInstance::~UiInstance()
{
  // The sink is still attached here so that the last edit reaches the host; it is detached before
  // the plug-in is terminated.
  if (window != nullptr) {
    window->Close();  // ends a held press first, which may still report an edit
  }
  plug->SetHostEditSink(nullptr);
  window.reset();
  plug->Terminate();
}

LV2UI_Widget UiInstance::Widget() const { return reinterpret_cast<LV2UI_Widget>(window->NativeWindow()); }

void UiInstance::PortEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
  // Passing IsParam first keeps the subtraction below from wrapping and the index within the
  // parameters.
  if (!layout.IsParam(port) || format != 0 || size != sizeof(float) || buffer == nullptr) {
    return;
  }
  float v = 0;
  std::memcpy(&v, buffer, sizeof v);
  const auto index = static_cast<std::int32_t>(port - layout.FirstParam());
  PluginParam& p = *plug->GetParam(index);
  // std::clamp would let NaN through, because its comparisons with NaN are all false.
  if (std::isnan(v)) {
    return;
  }
  PluginLockGuard guard(plug->Lock());
  // Out-of-range values stop at the nearest end: with a range of -60 to 10, 12 is stored as 10.
  p.value = std::clamp(static_cast<double>(v), p.min, p.max);
  plug->SyncEditorFromParameter(index);
}

int UiInstance::Idle()
{
  if (window == nullptr || !window->IsOpen()) {
    return 1;
  }
  const auto now = std::chrono::steady_clock::now();
  // With a 30 ms period, calls 10 and 20 ms after the last tick only handle events, and one at 35
  // ms ticks. The next period counts from that call, so late calls cause no burst of catch-up
  // ticks.
  if (now - lastTick >= period) {
    lastTick = now;
    window->Tick();
  } else {
    window->HandleEvents();
  }
  return 0;
}

void UiInstance::beginEdit(std::uint32_t id)
{
  if (touch != nullptr && id < layout.nParams) {
    touch->touch(touch->handle, layout.FirstParam() + id, true);
  }
}

// Ignores the normalised argument and sends the stored plain value, narrowed to float. With a
// first parameter port of 4, id 2 is written to port 6.
void UiInstance::performEdit(std::uint32_t id, double)
{
  // The parameter already holds the plain value the knob's position gives.
  const PluginParam* p = plug->GetParam(static_cast<std::int32_t>(id));
  if (p == nullptr || write == nullptr) {
    return;
  }
  const float v = static_cast<float>(p->value);
  write(controller, layout.FirstParam() + id, sizeof v, 0, &v);
}

void UiInstance::endEdit(std::uint32_t id)
{
  if (touch != nullptr && id < layout.nParams) {
    touch->touch(touch->handle, layout.FirstParam() + id, false);
  }
}

bool UiInstance::popupContextMenu(std::uint32_t, std::int32_t, std::int32_t) { return false; }

}  // namespace Vexa::lv2
