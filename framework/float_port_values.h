#pragma once
// Parameters driven by float-valued host ports: one port per parameter carrying its plain
// value, and an "enabled" port (1 = processing, 0 = bypassed). The parameters keep doubles.
// A port reaches its parameter only when the port's float differs from the float last
// taken from that parameter (after a state restore, a preset recall or a change through the
// port), so a host that restores the exact saved state and then replays the saved port
// floats, or the other way round, leaves the restored doubles as they are. Without any
// restored state the ports simply are the values (rounded as floats).
//
// Threads: every call under the plug-in's lock (Apply on the audio thread inside the
// processing call, Take on the main thread after a restore). Nothing allocates after
// construction.

#include "framework/iplug_base.h"

#include <cstdint>
#include <vector>

namespace Vexa {

class FloatPortValues
{
public:
  /// Binds to `plug` for its whole life and takes its current values (Take).
  explicit FloatPortValues(IPlugBase& plug);

  /// Remembers, for every parameter, the float of its current value, and for the enabled
  /// port 1 when the plug-in processes, 0 when it is bypassed. Call after the values were
  /// set some other way than through the ports. Takes the lock itself.
  void Take();

  /// Applies the ports: params[i] is parameter i's port (NParams() entries; null skips
  /// it), `enabled` the enabled port (null skips it). A port whose value equals what was
  /// last taken, or that is not a number, changes nothing. Otherwise the new float is
  /// remembered and the parameter becomes it, clamped into [min, max] (an infinity thus
  /// becomes an end of the range); the editor follows and ParameterChanged is called. An
  /// enabled value above 0.5 means processing, otherwise bypassed. Takes the lock itself.
  void Apply(const float* const* params, const float* enabled);

  /// What was last taken for parameter `index` (0 .. NParams() - 1).
  float Taken(std::int32_t index) const { return taken.at(static_cast<std::size_t>(index)); }

private:
  IPlugBase& plug;
  std::vector<float> taken;
  float takenEnabled = 1.0f;
};

}  // namespace Vexa
