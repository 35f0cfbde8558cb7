#pragma once
// A small LADSPA host, enough to run a mono effect through the same loop as the other
// plug-ins of the comparison: load a library, pick a plug-in by label, set its control
// inputs, and process float blocks.

#include <ladspa.h>

#include <map>
#include <string>
#include <vector>

namespace Vexa::bench {

class LadspaPlugin
{
public:
  /// Loads `library` (dlopen) and instantiates the plug-in labelled `label` at `rate`.
  /// Every control input starts at its default hint (the range's lower bound without
  /// one); `controls` then sets inputs by port name. Throws std::runtime_error (one line)
  /// for a missing library or label, an unknown control name, or a plug-in that is not
  /// one audio input and one audio output.
  LadspaPlugin(const std::string& library, const std::string& label, unsigned long rate,
               const std::map<std::string, float>& controls);
  LadspaPlugin(const LadspaPlugin&) = delete;
  LadspaPlugin& operator=(const LadspaPlugin&) = delete;
  ~LadspaPlugin();

  /// Runs `frames` frames from `in` into `out` (distinct arrays).
  void run(const float* in, float* out, unsigned long frames);

  /// The plug-in's name as it reports it.
  std::string name() const { return descriptor->Name; }
  /// "Port name=value" for every control input, in port order.
  std::string control_text() const;

private:
  void* library = nullptr;
  const LADSPA_Descriptor* descriptor = nullptr;
  LADSPA_Handle handle = nullptr;
  std::vector<float> ports;  // one value per port (control inputs and outputs)
  unsigned long audio_in = 0;
  unsigned long audio_out = 0;
};

}  // namespace Vexa::bench
