/*
 * Hosts a single mono LADSPA effect in-process. The constructor does all the fallible work in a
 * fixed order: load the library, find the label, classify the ports and fill in defaults, apply
 * the caller's controls, then instantiate, connect the control ports and activate. The plug-in
 * keeps pointers into the ports vector from then on, so that vector must not be resized. Each run
 * only attaches the two audio buffers and processes, and the destructor undoes the setup in
 * reverse.
 */
#include "bench/compare/ladspa_plugin.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Vexa::bench {

namespace {

// The default a control input's hints describe, at `rate` for rate-relative bounds.
float DefaultValue(const LADSPA_PortRangeHint& hint, unsigned long rate)
{
  const LADSPA_PortRangeHintDescriptor d = hint.HintDescriptor;
  // A missing bound falls back to the range 0 to 1, so the interpolated defaults always have two
  // ends.
  float low = LADSPA_IS_HINT_BOUNDED_BELOW(d) ? hint.LowerBound : 0.0f;
  float high = LADSPA_IS_HINT_BOUNDED_ABOVE(d) ? hint.UpperBound : 1.0f;
  if (LADSPA_IS_HINT_SAMPLE_RATE(d)) {
    low *= static_cast<float>(rate);
    high *= static_cast<float>(rate);
  }
  // A logarithm needs positive bounds; a range that touches zero is interpolated linearly despite
  // its hint.
  const bool log = LADSPA_IS_HINT_LOGARITHMIC(d) && low > 0 && high > 0;
  auto between = [&](float t) {
    // For 20 to 20000 the middle is about 632 on the logarithmic scale and 10010 on the linear
    // one.
    return log ? std::exp(std::log(low) * (1 - t) + std::log(high) * t) : low * (1 - t) + high * t;
  };
  switch (d & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM: return low;
    case LADSPA_HINT_DEFAULT_LOW: return between(0.25f);
    case LADSPA_HINT_DEFAULT_MIDDLE: return between(0.5f);
    case LADSPA_HINT_DEFAULT_HIGH: return between(0.75f);
    case LADSPA_HINT_DEFAULT_MAXIMUM: return high;
    case LADSPA_HINT_DEFAULT_0: return 0.0f;
    case LADSPA_HINT_DEFAULT_1: return 1.0f;
    case LADSPA_HINT_DEFAULT_100: return 100.0f;
    case LADSPA_HINT_DEFAULT_440: return 440.0f;
    default: return LADSPA_IS_HINT_BOUNDED_BELOW(d) ? low : 0.0f;
  }
}

}  // namespace

// A constructor that throws never reaches the destructor, so each failure after dlopen closes the
// library itself.
LadspaPlugin::LadspaPlugin(const std::string& path, const std::string& label, unsigned long rate,
                           const std::map<std::string, float>& controls)
{
  library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    throw std::runtime_error("cannot load " + path);
  }
  const auto entry = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(library, "ladspa_descriptor"));
  // Descriptors are numbered from 0 and end with a null. A library without the entry symbol skips
  // the loop and is reported as lacking the label.
  for (unsigned long i = 0; entry != nullptr && descriptor == nullptr; ++i) {
    const LADSPA_Descriptor* d = entry(i);
    if (d == nullptr) {
      break;
    }
    if (label == d->Label) {
      descriptor = d;
    }
  }
  if (descriptor == nullptr) {
    dlclose(library);
    throw std::runtime_error("no LADSPA plug-in \"" + label + "\" in " + path);
  }

  ports.assign(descriptor->PortCount, 0.0f);
  bool have_in = false, have_out = false;
  for (unsigned long p = 0; p < descriptor->PortCount; ++p) {
    const LADSPA_PortDescriptor d = descriptor->PortDescriptors[p];
    if (LADSPA_IS_PORT_AUDIO(d)) {
      if (LADSPA_IS_PORT_INPUT(d) && !have_in) {
        audio_in = p;
        have_in = true;
      } else if (LADSPA_IS_PORT_OUTPUT(d) && !have_out) {
        audio_out = p;
        have_out = true;
      } else {
        // Reached by a second audio input or output, as on a stereo plug-in.
        dlclose(library);
        throw std::runtime_error(label + " is not a mono effect");
      }
    } else if (LADSPA_IS_PORT_INPUT(d)) {
      ports[p] = DefaultValue(descriptor->PortRangeHints[p], rate);
    }
  }
  if (!have_in || !have_out) {
    dlclose(library);
    throw std::runtime_error(label + " is not a mono effect");
  }
  for (const auto& [name, value] : controls) {
    bool found = false;
    for (unsigned long p = 0; p < descriptor->PortCount && !found; ++p) {
      const LADSPA_PortDescriptor d = descriptor->PortDescriptors[p];
      // Only control inputs qualify, so a meter output with the same name cannot be set by
      // mistake.
      if (LADSPA_IS_PORT_CONTROL(d) && LADSPA_IS_PORT_INPUT(d) && name == descriptor->PortNames[p]) {
        ports[p] = value;
        found = true;
      }
    }
    if (!found) {
      dlclose(library);
      throw std::runtime_error(label + " has no control \"" + name + "\"");
    }
  }

  handle = descriptor->instantiate(descriptor, rate);
  if (handle == nullptr) {
    dlclose(library);
    throw std::runtime_error("cannot instantiate " + label);
  }
  // Audio ports are left out here because their buffers can change with every run.
  for (unsigned long p = 0; p < descriptor->PortCount; ++p) {
    if (LADSPA_IS_PORT_CONTROL(descriptor->PortDescriptors[p])) {
      descriptor->connect_port(handle, p, &ports[p]);
    }
  }
  if (descriptor->activate != nullptr) {
    descriptor->activate(handle);
  }
}

LadspaPlugin::~LadspaPlugin()
{
  if (descriptor->deactivate != nullptr) {
    descriptor->deactivate(handle);
  }
  // The plug-in's code lives in the library, so cleanup has to finish before dlclose unmaps it.
  descriptor->cleanup(handle);
  dlclose(library);
}

void LadspaPlugin::run(const float* in, float* out, unsigned long frames)
{
  // connect_port takes a non-const pointer for inputs and outputs alike, hence the cast.
  descriptor->connect_port(handle, audio_in, const_cast<float*>(in));
  descriptor->connect_port(handle, audio_out, out);
  descriptor->run(handle, frames);
}

std::string LadspaPlugin::control_text() const
{
  std::string text;
  for (unsigned long p = 0; p < descriptor->PortCount; ++p) {
    const LADSPA_PortDescriptor d = descriptor->PortDescriptors[p];
    if (LADSPA_IS_PORT_CONTROL(d) && LADSPA_IS_PORT_INPUT(d)) {
      char value[32];
      std::snprintf(value, sizeof value, "%g", static_cast<double>(ports[p]));
      text += (text.empty() ? "" : ", ") + std::string(descriptor->PortNames[p]) + "=" + value;
    }
  }
  return text;
}

}  // namespace Vexa::bench
