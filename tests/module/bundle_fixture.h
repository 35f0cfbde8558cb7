#pragma once
// Shared helpers of the module tests: the built bundle loaded through our host library as
// a DAW loads it, the plug-in object driven directly as a reference, and a wait for the
// gain table's background rebuild, which the bundle does not expose.

#include "framework/host_types.h"
#include "hosting/module.h"
#include "hosting/plugin.h"
#include "hosting/test_signal.h"
#include "plugin/vexa_tintrel.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Vexa::test {

/// The bundle, loaded once per test process (dlopen, ModuleEntry, GetPluginFactory).
inline std::shared_ptr<hosting::Module> Bundle()
{
  static std::shared_ptr<hosting::Module> module = hosting::Module::load(VEXA_BUNDLE_PATH);
  return module;
}

/// A fresh instance of the bundle's class, created and initialised as a DAW does.
inline std::unique_ptr<hosting::Plugin> NewInstance() { return std::make_unique<hosting::Plugin>(Bundle()); }

/// Processes `input` in blocks of at most `block` frames through the bundle's host-side
/// buffers (double or float by the set-up precision); returns the output as doubles.
inline std::vector<double> Render(hosting::Plugin& plugin, const std::vector<double>& input, std::int32_t block)
{
  std::vector<double> out(input.size());
  const bool wide = plugin.config().precision == hosting::Precision::Float64;
  std::vector<float> in32(input.begin(), input.end()), out32(input.size());
  for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(block)) {
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - at));
    if (wide) {
      plugin.process(input.data() + at, out.data() + at, n);
    } else {
      plugin.process(in32.data() + at, out32.data() + at, n);
    }
  }
  if (!wide) {
    std::copy(out32.begin(), out32.end(), out.begin());
  }
  return out;
}

/// The plug-in object driven by hand the way the framework drives it: initialised (so
/// preset 0 is recalled), at `rate`, with its gain table rebuilt.
class DirectTintrel
{
public:
  explicit DirectTintrel(double rate)
  {
    plug.Initialize(true);
    plug.SetSampleRate(rate);
    plug.PrepareForPlayback();
    plug.GetGainExpanderFilter().wait_for_rebuild();
  }

  /// A host change of plug-in parameter `index` to `normalized`.
  void Change(std::int32_t index, double normalized)
  {
    plug.GetParam(index)->SetFromNormalized(normalized);
    plug.ParameterChanged(index);
    plug.GetGainExpanderFilter().wait_for_rebuild();
  }

  /// Restarts the followers, as a new processing set-up does.
  void Reset() { plug.PrepareForPlayback(); }

  std::vector<double> Render(const std::vector<double>& input, std::int32_t block)
  {
    std::vector<double> in = input;
    std::vector<double> out(input.size());
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block)) {
      const auto n = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
      double* i = in.data() + at;
      double* o = out.data() + at;
      plug.ProcessBlock(&i, &o, n);
    }
    return out;
  }

  VexaTintrel plug;
};

/// Lets the bundle instance finish rebuilding its gain table after its last curve change,
/// the way a host's offline render does: in offline mode every block waits for the table,
/// so one empty block settles it; then the real-time set-up is restored.
inline void WaitForSettledTable(hosting::Plugin& plugin, double rate, std::int32_t block, hosting::Precision precision)
{
  hosting::ProcessConfig offline;
  offline.sample_rate = rate;
  offline.max_block = block;
  offline.precision = precision;
  offline.process_mode = vst3::kOffline;
  plugin.setup(offline);
  plugin.process_block(0);
  plugin.setup(rate, block, precision);
}

}  // namespace Vexa::test
