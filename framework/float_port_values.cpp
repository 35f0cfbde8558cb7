/*
 * Compares float ports with remembered floats before touching the double parameters. Take and
 * Apply share that memory, and both hold the plug-in's lock while they use it.
 */
#include "framework/float_port_values.h"

#include "framework/plugin_lock.h"

#include <algorithm>
#include <cmath>

namespace Vexa {

FloatPortValues::FloatPortValues(IPlugBase& plugin) : plug(plugin), taken(static_cast<std::size_t>(plugin.NParams()))
{
  Take();
}

void FloatPortValues::Take()
{
  PluginLockGuard guard(plug.Lock());
  for (std::int32_t i = 0; i < plug.NParams(); ++i) {
    taken[static_cast<std::size_t>(i)] = static_cast<float>(plug.GetParam(i)->value);
  }
  takenEnabled = plug.IsBypassed() ? 0.0f : 1.0f;
}

void FloatPortValues::Apply(const float* const* params, const float* enabled)
{
  PluginLockGuard guard(plug.Lock());
  for (std::int32_t i = 0; i < plug.NParams(); ++i) {
    const float* port = params[i];
    if (port == nullptr) {
      continue;
    }
    const float v = *port;
    float& last = taken[static_cast<std::size_t>(i)];
    if (std::isnan(v) || v == last) {
      continue;
    }
    // The raw port value is remembered, not the clamped one. With a range of 0 to 1, a port held
    // at 2 sets the parameter to 1 once and then compares equal; remembering 1 would repeat the
    // change at every call.
    last = v;
    PluginParam& p = *plug.GetParam(i);
    p.value = std::clamp(static_cast<double>(v), p.min, p.max);
    plug.SyncEditorFromParameter(i);
    plug.ParameterChanged(i);
  }
  if (enabled != nullptr && !std::isnan(*enabled) && *enabled != takenEnabled) {
    takenEnabled = *enabled;
    plug.SetBypassed(!(*enabled > 0.5f));
  }
}

}  // namespace Vexa
